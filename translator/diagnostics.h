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

// The error numbers, in the order of the message table in diagnostics.cpp.
// 4, 5, 6, 8, 9, 10 and 33 serve checks of our own on the limits of lines,
// texts, numbers, records and the symbol table.
enum : int16_t {
  kErrTooManyArguments = 1,
  kErrSourceNotFound = 2,
  kErrCannotCreate = 3,
  kErrLineTooLong = 4,        // source line over 510 characters
  kErrStringTooLong = 5,      // string constant over 117 characters
  kErrNumberTooLong = 6,      // compile-time number over 31 digits
  kErrKeywordFile = 7,
  kErrOutputLineTooLong = 8,  // record over 127 bytes, listing line over 128
  kErrSymbolTableFull = 9,    // 400th declaration
  kErrIdentExpected = 10,     // a name position without a name
  kErrUndeclared = 11,
  kErrInternal = 12,
  kErrNoVariableNames = 13,
  kErrUnknownDirective = 14,
  kErrRedefined = 15,
  kErrEndExpected = 16,
  kErrUnterminatedString = 17,
  kErrEqualsExpected = 18,
  kErrStringExpected = 19,
  kErrConstantTooLong = 20,
  kErrNoFastNames = 21,
  kErrNumberTooLarge = 22,
  kErrConstantExpected = 23,
  kErrKindNotAllowed = 24,
  kErrEndifExpected = 25,
  kErrNestedIf = 26,
  kErrNestedInclude = 27,
  kErrIncludeNotFound = 28,
  kErrEndincludeAlone = 29,
  kErrBadFileName = 30,
  kErrBadExpression = 31,
  kErrPlainNumber = 32,
  kErrLineNumberTooHigh = 33,  // a record numbered past 32767
};
