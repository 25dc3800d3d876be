// The keyword table file: keywords of the dialect and their code bytes.
#pragma once

#include <cstdint>

struct Translator;

// Loads rw_tab from the named keyword file; reports its faults as error 7.
int ld_tab(Translator& t, const char* file_to_read);

// Reads the number field at pointer (decimal, or hexadecimal after 'H');
// leaves pointer on the character that ended the field.
int16_t konst(Translator& t, const char*& pointer);

// Index (1..199) of the keyword equal to token ignoring letter case, or 0:
// the first such entry of the table, found through its hash index.
int srch_rw(Translator& t);

// Screen dump of entries 1 .. n_lin - 1.
void disp_tab1(Translator& t, int n_lin);
