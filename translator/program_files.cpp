#include "program_files.h"

#include "state.h"

// Program files: not yet built; no record and no trailer is written.
void genco_c(Translator&, uint8_t) {}
void genco_i(Translator&, uint16_t) {}
void genco_a(Translator&, int16_t) {}
void genco_s(Translator&, const char*) {}
void put_line(Translator&) {}
void tail(Translator&) {}
void tail2(Translator&) {}
