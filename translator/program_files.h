// The tokenized program files: records and trailer blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Translator;

constexpr int kMaxRecord = 127;
// A line's bytes go to positions 1 .. 125: byte 0 is the length and the
// CR must still fit at 126, so that no record passes 127 bytes.
constexpr std::size_t kRecordDataEnd = kMaxRecord - 1;

void genco_c(Translator& t, uint8_t byte);
void genco_i(Translator& t, uint16_t word);
void genco_a(Translator& t, int16_t word);
void genco_s(Translator& t, std::string_view string);
// As genco_c for each byte of bytes, in one append.
void genco_text(Translator& t, std::string_view bytes);

// Closes the record being built: CR, NUL, and its length into byte 0.
// Appends stop at the 127-byte limit (setting obj_overflow), so the
// record ends within it.
void finish_record(Translator& t);

// Writes the finished record, then the listing line when there is a listing.
void put_line(Translator& t);

void tail(Translator& t);   // trailer of the first program file
void tail2(Translator& t);  // trailer of the second program file
