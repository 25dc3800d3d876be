// Numbered diagnostics: the message on the screen and in the listing.
#pragma once

#include <cstdint>

struct Translator;

// Thrown to end a run: unwinds to main, which closes the streams and
// returns the code as the exit code.
struct RunEnd {
  int code;
};

// Writes diagnostic er_cod on the screen and into the listing; counts it.
void error(Translator& t, int16_t er_cod);

// Prints the error prompt, waits for a key and ends the run with code 1.
[[noreturn]] void abort_compile(Translator& t);

// Ends the run at once with the given code: no prompt, no key wait.
[[noreturn]] void exit_now(int code);

// The message text of an error number (never unset).
const char* error_message(int er_cod);

// Error numbers not used by the original table, given to our own checks.
constexpr int16_t kErrLineTooLong = 4;      // source line over 510 characters
constexpr int16_t kErrStringTooLong = 5;    // string constant over 117 characters
constexpr int16_t kErrNumberTooLong = 6;    // compile-time number over 31 digits
constexpr int16_t kErrOutputLineTooLong = 8;  // record over 127 bytes, listing line over 128
constexpr int16_t kErrSymbolTableFull = 9;  // 400th declaration
constexpr int16_t kErrIdentExpected = 10;   // a name position without a name
constexpr int16_t kErrLineNumberTooHigh = 33;  // a record numbered past 32767
