// The keyword table file: keywords of the dialect and their code bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "fixed_text.h"

struct Translator;

// A keyword of the target dialect (keyword table entry).
struct tab1 {
  Text<30> id;
  int16_t bytes = 0;
  int16_t cod1 = 0;
  int16_t cod2 = 0;
};

constexpr int kKeywordTableSize = 200;  // entry 0 unused
using KeywordTable = std::array<tab1, kKeywordTableSize>;

// Loads rw_tab from the named keyword file; reports its faults as error 7,
// an empty table too. What lies behind them, and a last line without its
// line end, go to standard error as lines that begin with program's name.
int ld_tab(Translator& t, const char* file_to_read, std::string_view program = "kaldo");

// Reads the number field at pointer (decimal, or hexadecimal after 'H');
// leaves pointer on the character that ended the field.
int16_t konst(Translator& t, const char*& pointer);

// Index (1..199) of the keyword equal to token ignoring letter case, or 0:
// the first such entry of the table, found through its hash index.
int srch_rw(Translator& t);
// The same, given name_hash(token) (table_index.h).
int srch_rw(Translator& t, uint32_t token_hash);

// Brings the hash index up to date with the entries appended to rw_tab;
// returns how many entries it holds.
int16_t index_keywords(Translator& t);
// srch_rw for any name, given its hash; the index must be up to date.
int keyword_for(const Translator& t, std::string_view name, uint32_t hash);

// Screen dump of entries 1 .. n_lin - 1.
void disp_tab1(Translator& t, int n_lin);
