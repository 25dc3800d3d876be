// The driver: command line, files, the two passes, the end of a run.
#pragma once

#include <cstdint>

struct Translator;

void header(Translator& t);
void pass_1(Translator& t);
void pass_2(Translator& t);

// A whole run of kaldo on the given arguments; returns the exit code.
int kaldo_run(Translator& t, int argc, const char* const* argv);
