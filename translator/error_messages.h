// The error numbers of kaldo and their messages.
#pragma once

#include <cstdint>

// Whether an error is tied to a place in the source: those show the file,
// the line and the text before their message. Errors 1 to 10 and the
// failed write (40) are not.
bool has_source_place(int16_t er_cod);

// The message text of an error number (never unset).
const char* error_message(int er_cod);

// What the screen shows when the input ends before the source's end; it
// has no number and is not counted.
inline constexpr char kIrregularEndText[] = "Raggiunta la fine del file sorgente in modo irregolare";

// The error numbers, in the order of the message table in diagnostics.cpp.
// 4, 5, 6, 8, 9 and 10 are never raised; 33 and up serve checks of our own
// on the limits of lines, texts, numbers, records and the symbol table,
// and on the writing of the outputs.
enum : int16_t {
  kErrTooManyArguments = 1,
  kErrSourceNotFound = 2,
  kErrCannotCreate = 3,
  kErrKeywordFile = 7,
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
  kErrLineTooLong = 34,        // source line over 510 characters
  kErrStringTooLong = 35,      // string constant over 117 characters
  kErrNumberTooLong = 36,      // compile-time number over 31 digits
  kErrRecordTooLong = 37,      // record over 127 bytes
  kErrSymbolTableFull = 38,    // 400th declaration
  kErrIdentExpected = 39,      // a name position without a name
  kErrWriteFailed = 40,        // a write or the close of an output failed
};
