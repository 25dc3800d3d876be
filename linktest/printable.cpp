/*
 * Copies the text byte by byte, splitting an escaped byte into two hex halves; a backslash passes
 * unchanged unless also lists it.
 */
#include "printable.h"

std::string escape_unprintable(std::string_view text, std::string_view also) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && also.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    out += "\\x";
    out += hex[u >> 4];
    out += hex[u & 0x0F];
  }
  return out;
}
