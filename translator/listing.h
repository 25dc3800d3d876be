// The listing (.TXT) and the symbol report (.SYM).
#pragma once

#include <cstdint>
#include <string_view>

struct Translator;

constexpr int kMaxListingLine = 128;  // characters before the LF

void genlist_c(Translator& t, char ch);
void genlist_s(Translator& t, std::string_view string);
void genlist_i(Translator& t, uint16_t word);

// Ends the listing line with its LF. The append functions stop at 128
// characters (setting lst_overflow), so the LF always fits.
void end_listing_line(Translator& t);

// Writes the finished listing line (put_line calls it after the record).
void write_listing_line(Translator& t);

// Symbol dump into the listing over entries 1 .. n_lin - 1.
void disp_tab2(Translator& t, int n_lin);

// Symbol report for entries 1 .. n_lin.
void gensym(Translator& t, int n_lin);
