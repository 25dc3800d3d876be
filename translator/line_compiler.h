// Pass 2: one source line into one program record and one listing line.
#pragma once

#include <cstdint>

struct Translator;

// Compiles the line just read; returns 1 at the END that ends the program.
int16_t comp_line(Translator& t);

// Encodes the current token into the record and the listing line.
void comp_tok(Translator& t);
