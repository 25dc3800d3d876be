// The error numbers explained in English, for `kaldo --explain N`, the
// manual and any tool that shows kaldo's errors: one table, keyed by number.
#pragma once

#include <string>

// What an error number means to a user who does not read the Italian text.
struct ErrorExplanation {
  int number;
  const char* meaning;  // a short English rendering of the message
  const char* cause;    // what raises it
  const char* mending;  // how to mend the source or the command line
  const char* example[2];  // the fault and its mending, one line each
};

constexpr int kLastErrorNumber = 40;

// The explanation of er_cod, or null outside 1 .. kLastErrorNumber.
const ErrorExplanation* error_explanation(int er_cod);

// The text `kaldo --explain N` prints: the number, the Italian text, the
// explanation and the example, wrapped at 76 columns.
std::string explanation_text(const ErrorExplanation& e);
