// The user symbol table and the generated target names.
#pragma once

#include <cstdint>

struct Translator;

// Enters the next symbol from type, token, mnemo, ThisProc and line_c.
void add_symb(Translator& t);

// Index of the entry for the name in token (scope rules), or 0.
int16_t srch_symb(Translator& t);
// The same, given name_hash(token) (table_index.h), which the line compiler
// has already computed for the keyword lookup.
int16_t srch_symb(Translator& t, uint32_t token_hash);

// What an identifier in a line stands for: the keyword srch_rw finds or,
// when there is none, the entry srch_symb finds (SrchProc as it leaves it).
struct NameMeaning {
  int keyword = 0;
  int16_t symbol = 0;
};
// One probe while neither table grows.
NameMeaning srch_name(Translator& t);

void gen_Tsymb(Translator& t);   // next variable name A0 .. Z9
void gen_Tsymb1(Translator& t);  // next fast-variable name A .. Z
