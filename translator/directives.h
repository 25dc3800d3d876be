// Pass-1 handling of directive lines.
#pragma once

#include <cstdint>

struct Translator;

// Carries out the directive after '#'; returns 1 only for END.
int16_t directive_p1(Translator& t);
