// The border between the editor's text and the source's bytes. The
// protocol speaks UTF-8 text and counts columns in UTF-16 code units (or
// UTF-8 bytes when both sides agree); sources are Latin-1 bytes, as the DOS
// files they come from. Only the protocol side converts: everything behind
// it works on the bytes.
#pragma once

#include <string>
#include <string_view>

namespace lsp {

enum class PositionEncoding { kUtf16, kUtf8 };

std::string_view encoding_name(PositionEncoding e);

// How many units of e a source byte takes: 1, or 2 in UTF-8 above 0x7F.
inline unsigned units(unsigned char byte, PositionEncoding e) {
  return e == PositionEncoding::kUtf8 && byte > 0x7F ? 2 : 1;
}

// The editor's text as source bytes. A character Latin-1 cannot hold becomes
// as many '?' as the units it takes in e, so that every later column the
// editor sends still lands where the editor means it; a byte that is no
// part of well-formed UTF-8 becomes one '?'.
std::string latin1_from_utf8(std::string_view text, PositionEncoding e);

// Source bytes as the editor's text: each byte is its Latin-1 character.
std::string utf8_from_latin1(std::string_view bytes);

}  // namespace lsp
