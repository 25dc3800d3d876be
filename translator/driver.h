// The driver: command line, files, the two passes, the end of a run.
#pragma once

#include <cstddef>
#include <cstdint>

struct Translator;

// A source name as DOS takes it: 8.3, the base at most 8 characters.
constexpr std::size_t kMaxSourceName = 12;
constexpr std::size_t kMaxSourceBase = 8;

void header(Translator& t);
void pass_1(Translator& t);
void pass_2(Translator& t);

// A whole run of kaldo on the given arguments; returns the exit code.
int kaldo_run(Translator& t, int argc, const char* const* argv);
