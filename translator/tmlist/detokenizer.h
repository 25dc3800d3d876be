// The token bytes of a program record back as the text of a listing line.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "keywords.h"

// Decodes the token bytes with the given keyword table: keywords in
// capitals between blanks (two-byte codes before one-byte ones, the first
// entry winning), the fixed operator bytes as their operators, 0x5F and two
// bytes as '_' and the unsigned value, strings as they are, other bytes as
// themselves.
std::string detokenize(const std::array<tab1, kKeywordTableSize>& rw_tab, std::string_view tokens);
