// The fixed code bytes of the operators in a program record, shared by the
// line compiler and the lister that reads records back.
#pragma once

#include <cstdint>

struct OperatorCode {
  const char* text;
  uint8_t bytes[2];
  int count;
};

// The two-character operators of the lexer.
inline constexpr OperatorCode kOperators[] = {
    {"<>", {0xF1, 0}, 1},
    {">=", {0xEF, 0}, 1},
    {"<=", {0xF0, 0}, 1},
    {"&H", {0xD7, 0xCE}, 2},
};

struct CharacterCode {
  char ch;
  uint8_t byte;
};

// The single characters with a code of their own; every other character
// stands for itself.
inline constexpr CharacterCode kCharacters[] = {
    {'(', 0xE0}, {'*', 0xE2}, {'+', 0xE3}, {'-', 0xE5},
    {'/', 0xE7}, {'<', 0xF4}, {'=', 0xF5}, {'>', 0xF6},
};
