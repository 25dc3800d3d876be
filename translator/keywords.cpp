#include "keywords.h"

#include "state.h"

// Keyword table loader: not yet built; the table stays empty.
int ld_tab(Translator&, const char*) { return 0; }
int16_t konst(Translator&, const char*&) { return 0; }
int srch_rw(const Translator&) { return 0; }
void disp_tab1(Translator&, int) {}
