#include "listing.h"

#include <cstdio>

#include "state.h"

namespace {

constexpr const char* kSymbolRow = "%-2s %-20s %-20s %c %5d %-20s\n";

bool listing_open(const Translator& t) { return t.list == 1 && t.lst_fp != nullptr; }

int last_entry(int n) { return n < kSymbolTableSize ? n : kSymbolTableSize - 1; }

}  // namespace

void genlist_c(Translator& t, char ch) {
  if (t.list == 0) return;
  if (t.lst_buf.size() >= static_cast<std::size_t>(kMaxListingLine)) {
    t.lst_overflow = true;
    return;
  }
  t.lst_buf.push_back(ch);
}

void genlist_s(Translator& t, const char* string) {
  for (const char* p = string; *p; ++p) genlist_c(t, *p);
}

void genlist_i(Translator& t, uint16_t word) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(word));
  genlist_s(t, digits);
}

void end_listing_line(Translator& t) {
  // The LF has room even after 128 characters: lst_buf holds 129.
  if (t.list == 1) t.lst_buf.push_back('\n');
}

void write_listing_line(Translator& t) {
  if (listing_open(t)) t.lst_fp->printf("%s", t.lst_buf.c_str());
}

void disp_tab2(Translator& t, int n_lin) {
  if (!listing_open(t)) return;
  t.lst_fp->printf("\n\nSimboli utilizzati:\n\n");
  for (int i = 1; i <= last_entry(n_lin - 1); ++i) {
    const tab2& e = t.us_tab[i];
    if (e.id.empty()) {
      t.lst_fp->printf("\nLEGGENDA: V=variab; C=cost.num; S=cost.stringa; L=etichetta\n");
      return;
    }
    t.lst_fp->printf(kSymbolRow, e.Tsym.c_str(), e.id.c_str(), e.proc.c_str(), e.typ, e.line,
                     e.kval.c_str());
  }
}

void gensym(Translator& t, int n_lin) {
  if (!t.sym_fp) return;
  t.sym_fp->printf("%d\n", n_lin);
  for (int i = 1; i <= last_entry(n_lin); ++i) {
    const tab2& e = t.us_tab[i];
    const char* name = e.Tsym.empty() ? "00" : e.Tsym.c_str();
    const char* value = e.kval.empty() ? "\"\"" : e.kval.c_str();
    t.sym_fp->printf(kSymbolRow, name, e.id.c_str(), e.proc.c_str(), e.typ, e.line, value);
  }
}
