// The listing (.TXT) and the symbol report (.SYM).
#pragma once

#include <cstdint>
#include <string_view>

struct Translator;

// A listing line is written whole, however long. Its buffer holds the
// longest one a 510-character source line can give: no token's listing text
// is more than about 21 times its source text (a one-letter constant with a
// 41-character value and a blank).
constexpr int kListingLineCapacity = 16384;

void genlist_c(Translator& t, char ch);
void genlist_s(Translator& t, std::string_view string);
void genlist_i(Translator& t, uint16_t word);
// The decimal digits of word, written backwards ending at end; returns
// where they begin (at most 5 characters).
char* decimal_digits(uint16_t word, char* end);

// Ends the listing line with its LF (the append functions leave room for it).
void end_listing_line(Translator& t);

// Writes the finished listing line (put_line calls it after the record).
void write_listing_line(Translator& t);

// Symbol dump into the listing over entries 1 .. n_lin - 1.
void disp_tab2(Translator& t, int n_lin);

// Symbol report for entries 1 .. n_lin.
void gensym(Translator& t, int n_lin);
