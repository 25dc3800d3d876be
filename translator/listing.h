// The listing (.TXT) and the symbol report (.SYM).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "listing_line.h"
#include "state.h"

// Appends one character to the listing line.
inline void genlist_c(Translator& t, char ch) {
  if (t.list == 0) return;
  // The LF must still fit; the line cannot come this far (see listing_line.h).
  if (t.lst_buf.size() + 1 >= decltype(t.lst_buf)::max_len) return;
  t.lst_buf.push_back(ch);
}

// genlist_s for the texts that may not fit: cut where the LF must still fit.
void genlist_s_cut(Translator& t, std::string_view string);

// As genlist_c for each character, in one append.
inline void genlist_s(Translator& t, std::string_view string) {
  if (t.list == 0) return;
  constexpr std::size_t kLimit = decltype(t.lst_buf)::max_len - 1;  // the LF must still fit
  std::size_t used = t.lst_buf.size();
  if (string.size() <= kShortCopy && used <= kLimit - kShortCopy) return t.lst_buf.append_fitting(string);
  if (string.size() <= 2 * kShortCopy && used <= kLimit - 2 * kShortCopy) {  // two copies that overlap
    return t.lst_buf.append_filled([&](char* end, std::size_t) {
      std::size_t n = string.size();
      std::memcpy(end, string.data(), kShortCopy);
      std::memcpy(end + n - kShortCopy, string.data() + n - kShortCopy, kShortCopy);
      return n;
    });
  }
  genlist_s_cut(t, string);
}

void genlist_i(Translator& t, uint16_t word);
// The decimal digits of word, written backwards ending at end; returns
// where they begin (at most 5 characters).
char* decimal_digits(uint16_t word, char* end);

// Ends the listing line with its LF (the append functions leave room for it).
inline void end_listing_line(Translator& t) {
  if (t.list == 1) t.lst_buf.push_back('\n');
}

// Writes the finished listing line (put_line calls it after the record).
void write_listing_line(Translator& t);

// Symbol dump into the listing over entries 1 .. n_lin - 1.
void disp_tab2(Translator& t, int n_lin);

// Symbol report for entries 1 .. n_lin.
void gensym(Translator& t, int n_lin);
