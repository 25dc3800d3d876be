#include "symbols.h"

#include "state.h"

// Symbol table: not yet built; nothing is entered and nothing is found.
void add_symb(Translator&) {}
int16_t srch_symb(Translator& t) {
  t.SrchProc = 0;
  return 0;
}
void gen_Tsymb(Translator&) {}
void gen_Tsymb1(Translator&) {}
