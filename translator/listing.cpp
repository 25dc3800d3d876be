#include "listing.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "state.h"

namespace {

// A text left-aligned in width characters, longer ones whole.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// One row "%-2s %-20s %-20s %c %5d %-20s\n", built from the texts' bytes
// so that a NUL in a constant's value cannot cut the row.
void write_symbol_row(OutStream& out, std::string_view name, const tab2& e,
                      std::string_view value) {
  char kind_and_line[16];
  std::snprintf(kind_and_line, sizeof kind_and_line, " %c %5d ", e.typ, e.line);
  std::string row = padded(name, 2) + " " + padded(e.id.view(), 20) + " " +
                    padded(e.proc.view(), 20) + kind_and_line + padded(value, 20) + "\n";
  out.write(row.data(), row.size());
}

bool listing_open(const Translator& t) { return t.list == 1 && t.lst_fp != nullptr; }

int last_entry(int n) { return n < kSymbolTableSize ? n : kSymbolTableSize - 1; }

}  // namespace

void genlist_c(Translator& t, char ch) {
  if (t.list == 0) return;
  // The LF must still fit; the line cannot come this far (see listing.h).
  if (t.lst_buf.size() + 1 >= decltype(t.lst_buf)::max_len) return;
  t.lst_buf.push_back(ch);
}

void genlist_s(Translator& t, std::string_view string) {
  for (char c : string) genlist_c(t, c);
}

void genlist_i(Translator& t, uint16_t word) {
  if (t.list == 0) return;
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(word)).ptr;
  genlist_s(t, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void end_listing_line(Translator& t) {
  if (t.list == 1) t.lst_buf.push_back('\n');
}

void write_listing_line(Translator& t) {
  // Written as the bytes it holds: a NUL from the source must not cut it.
  if (listing_open(t)) t.lst_fp->write(t.lst_buf.c_str(), t.lst_buf.size());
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
    write_symbol_row(*t.lst_fp, e.Tsym.view(), e, e.kval.view());
  }
}

void gensym(Translator& t, int n_lin) {
  if (!t.sym_fp) return;
  t.sym_fp->printf("%d\n", n_lin);
  for (int i = 1; i <= last_entry(n_lin); ++i) {
    const tab2& e = t.us_tab[i];
    std::string_view name = e.Tsym.empty() ? "00" : e.Tsym.view();
    std::string_view value = e.kval.empty() ? "\"\"" : e.kval.view();
    write_symbol_row(*t.sym_fp, name, e, value);
  }
}
