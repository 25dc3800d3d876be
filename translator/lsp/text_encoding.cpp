/*
 * Converts between the editor's UTF-8 and Latin-1 source bytes. Incoming text is decoded one
 * sequence at a time, and '?' fills in for what has no Latin-1 byte. Outgoing bytes each become
 * one or two bytes, which cannot fail.
 */
#include "text_encoding.h"

namespace lsp {

namespace {

// The code point of the well-formed UTF-8 sequence at text[i], and its
// length; length 0 when there is none.
char32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // 0x80 to 0xC1 are continuation bytes or could only start overlong forms; from 0xF5 the result
  // would pass 0x10FFFF.
  length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return length = 0;
  // For length 3 the mask is 0x0F: E2 82 AC gives 0x2, 0x82, then 0x20AC.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return length = 0;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  bool outside = (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
  if (overlong || outside) length = 0;
  return cp;
}

}  // namespace

std::string_view encoding_name(PositionEncoding e) {
  return e == PositionEncoding::kUtf8 ? "utf-8" : "utf-16";
}

std::string latin1_from_utf8(std::string_view text, PositionEncoding e) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    char32_t cp = decode(text, i, length);
    if (length == 0) {
      out += '?';
      // Skips one byte only, so a valid character after a broken lead is still decoded.
      ++i;
      continue;
    }
    // U+20AC becomes three '?' for UTF-8 columns but one for UTF-16.
    if (cp <= 0xFF)
      out += static_cast<char>(cp);
    else
      out.append(e == PositionEncoding::kUtf8 ? length : cp > 0xFFFF ? 2 : 1, '?');
    i += length;
  }
  return out;
}

std::string utf8_from_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace lsp
