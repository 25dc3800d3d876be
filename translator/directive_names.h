// The directive name table: directive i has token code 5000 + i.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>

#include "fixed_text.h"

// In the order of the token codes TK_DECLVAR .. TK_ENDINCLUDE (lexer.h).
inline constexpr const char* kDirectiveNames[] = {
    "DECLVAR", "END",   "DECLCONST", "->",    "CODE",    "DECLFAST",  "PAGE",
    "PROC",    "IF",    "ENDIF",     "ENDPROC", "procedure", "INCLUDE", "ENDINCLUDE",
};
constexpr int kDirectiveCount = static_cast<int>(std::size(kDirectiveNames));
constexpr int16_t kFirstDirectiveCode = 5000;

using DirectiveTable = std::array<Text<30>, kDirectiveCount>;

inline DirectiveTable directive_table() {
  DirectiveTable table;
  for (int i = 0; i < kDirectiveCount; ++i) table[i] = kDirectiveNames[i];
  return table;
}
