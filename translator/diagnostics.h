// Numbered diagnostics: the message on the screen and in the listing.
#pragma once

#include <cstdint>
#include <string_view>

#include "error_messages.h"

struct Translator;

// Thrown to end a run: unwinds to main, which closes the streams and
// returns the code as the exit code.
struct RunEnd {
  int code;
};

// Writes diagnostic er_cod on the screen and into the listing; counts it.
void error(Translator& t, int16_t er_cod);
// The same with a detail after the message ("message: detail"): the file
// and the reason of a failed write.
void error(Translator& t, int16_t er_cod, std::string_view detail);

// Prints the error prompt, waits for a key and ends the run with code 1.
[[noreturn]] void abort_compile(Translator& t);

// Ends the run at once with the given code: no prompt, no key wait.
[[noreturn]] void exit_now(int code);
