// Compile-time expressions: 16-bit, left to right, no precedence.
#pragma once

#include <cstdint>

struct Translator;

// Evaluates the tokens after the current one up to the end of the line.
int16_t valu_exp(Translator& t);

// val1 oper val2; valu_exp passes the new operand as val1.
int16_t evaluate(Translator& t, int16_t val1, int16_t val2, char oper);

// The number held by the value text of symbol entry idx.
int16_t valu_k(Translator& t, int idx);
