// Source reader and lexer: lines from the input file, tokens from a line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "directive_names.h"

struct Translator;

// Token codes. Directive i of the directive table has code 5000 + i; the
// order of this list is the order of the table's names (directive_names.h).
enum : int16_t {
  TK_DECLVAR = kFirstDirectiveCode,
  TK_END = 5001,
  TK_DECLCONST = 5002,
  TK_LABEL = 5003,  // "->"
  TK_CODE = 5004,
  TK_DECLFAST = 5005,
  TK_PAGE = 5006,
  TK_PROC = 5007,
  TK_IF = 5008,
  TK_ENDIF = 5009,
  TK_ENDPROC = 5010,
  TK_procedure = 5011,
  TK_INCLUDE = 5012,
  TK_ENDINCLUDE = 5013,

  TK_CHAR = 6001,    // any other single character
  TK_CR = 6002,      // end of line
  TK_IDENT = 6003,
  TK_STRING = 6004,
  TK_OP2 = 6005,     // "<>", "<=", ">=", "&H"
  TK_NUM = 6007,     // '_' and digits: compile-time number in tok_val
  TK_NUMREF = 6008,  // '_' before a name
};

static_assert(TK_ENDINCLUDE == kFirstDirectiveCode + kDirectiveCount - 1,
              "one token code for each directive name");

constexpr int kMaxLine = 510;         // characters before the newline
constexpr int kMaxIdent = 29;
constexpr int kMaxStringText = 117;   // characters between the quotes
constexpr int kMaxNumberDigits = 31;

// Character classes, looked up by byte: every source character is
// classified at least once per pass.
enum : uint8_t { kClassLetter = 1, kClassDigit = 2, kClassBlank = 4 };

inline constexpr std::array<uint8_t, 256> kCharClass = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = kClassLetter;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = kClassLetter;
  for (int c = '0'; c <= '9'; ++c) table[c] = kClassDigit;
  table[' '] = kClassBlank;
  table['\t'] = kClassBlank;
  return table;
}();

// Only the codes of characters count: a negative argument (a byte above
// 127 held in a char, or EOF) is none of the classes.
inline bool char_is(int c, uint8_t classes) {
  return c >= 0 && c < 256 && (kCharClass[static_cast<std::size_t>(c)] & classes) != 0;
}
inline bool is_letter(int c) { return char_is(c, kClassLetter); }
inline bool is_digit(int c) { return char_is(c, kClassDigit); }
inline bool is_blank(int c) { return char_is(c, kClassBlank); }

// Reads the next line for the passes into line; never returns at the end of
// the input (ends the run instead).
void get_line(Translator& t);

// Reads the token at the cursor into tok_cod, tok_nam, token, tok_val, and
// tok_refused: 1 when the token was refused (an unterminated string or a
// '_' before neither digit nor letter, reported here), whose codes are then
// still those of the token before.
void nxt_tok(Translator& t);

// nxt_tok, telling whether a token was read: false when it was refused.
bool read_token(Translator& t);

// Moves the cursor one character on and returns the character there.
signed char get_char(Translator& t);

// The first non-blank character at or after the cursor; the cursor stays.
signed char sbircia_char(const Translator& t);
