#include "listing.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "state.h"

namespace {

// One row "%-2s %-20s %-20s %c %5d %-20s\n", built from the texts' bytes
// so that a NUL in a constant's value cannot cut the row. The fields'
// capacities bound its length.
class SymbolRow {
 public:
  // The four texts (each longer than its column but Tsym), five blanks,
  // the kind letter, a number of at most six characters and the LF.
  static constexpr std::size_t kMaxLength = decltype(tab2::Tsym)::max_len + decltype(tab2::id)::max_len +
                                            decltype(tab2::proc)::max_len + decltype(tab2::kval)::max_len +
                                            5 + 1 + 6 + 1;
  static_assert(decltype(tab2::Tsym)::max_len <= 2 && decltype(tab2::id)::max_len >= 20 &&
                decltype(tab2::proc)::max_len >= 20 && decltype(tab2::kval)::max_len >= 20);

  SymbolRow(std::string_view name, const tab2& e, std::string_view value) {
    padded(name.substr(0, decltype(e.Tsym)::max_len), 2);
    put(' ');
    padded(e.id.view(), 20);
    put(' ');
    padded(e.proc.view(), 20);
    put(' ');
    put(e.typ);
    put(' ');
    line_number(e.line);
    put(' ');
    padded(value.substr(0, decltype(e.kval)::max_len), 20);
    put('\n');
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  void put(char c) { text_[size_++] = c; }
  // The text left-aligned in width characters, longer ones whole.
  void padded(std::string_view s, std::size_t width) {
    std::memcpy(text_ + size_, s.data(), s.size());
    size_ += s.size();
    if (s.size() < width) blanks(width - s.size());
  }
  void blanks(std::size_t n) {
    std::memset(text_ + size_, ' ', n);
    size_ += n;
  }
  // "%5d": right-aligned in five characters.
  void line_number(int16_t line) {
    char digits[8];
    std::size_t n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, line).ptr - digits);
    if (n < 5) blanks(5 - n);
    std::memcpy(text_ + size_, digits, n);
    size_ += n;
  }

  char text_[kMaxLength];
  std::size_t size_ = 0;
};

// Rows are mostly 71 characters; room for that many is reserved at once.
constexpr std::size_t kRowReserve = 80;

bool listing_open(const Translator& t) { return t.list == 1 && t.lst_fp != nullptr; }

int last_entry(int n) { return n < kSymbolTableSize ? n : kSymbolTableSize - 1; }

}  // namespace

void genlist_c(Translator& t, char ch) {
  if (t.list == 0) return;
  // The LF must still fit; the line cannot come this far (see listing.h).
  if (t.lst_buf.size() + 1 >= decltype(t.lst_buf)::max_len) return;
  t.lst_buf.push_back(ch);
}

// As genlist_c for each character, in one append.
void genlist_s(Translator& t, std::string_view string) {
  if (t.list == 0) return;
  constexpr std::size_t kLimit = decltype(t.lst_buf)::max_len - 1;  // the LF must still fit
  std::size_t used = t.lst_buf.size();
  if (string.size() <= kShortCopy && used + kShortCopy <= kLimit) return t.lst_buf.append_fitting(string);
  std::size_t room = used < kLimit ? kLimit - used : 0;
  t.lst_buf.append(string.substr(0, room));
}

namespace {

// "00" .. "99": two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace

char* decimal_digits(uint16_t word, char* end) {
  unsigned v = word;
  while (v >= 100) {
    unsigned pair = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * pair], 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * v], 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

void genlist_i(Translator& t, uint16_t word) {
  if (t.list == 0) return;
  char digits[8];
  char* end = digits + sizeof digits;
  char* begin = decimal_digits(word, end);
  genlist_s(t, std::string_view(begin, static_cast<std::size_t>(end - begin)));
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
  std::string dump = "\n\nSimboli utilizzati:\n\n";
  dump.reserve(kRowReserve * static_cast<std::size_t>(last_entry(n_lin - 1) + 2));
  for (int i = 1; i <= last_entry(n_lin - 1); ++i) {
    const tab2& e = t.us_tab[i];
    if (e.id.empty()) {
      dump += "\nLEGGENDA: V=variab; C=cost.num; S=cost.stringa; L=etichetta\n";
      break;
    }
    dump += SymbolRow(e.Tsym.view(), e, e.kval.view()).view();
  }
  t.lst_fp->write(dump.data(), dump.size());
}

void gensym(Translator& t, int n_lin) {
  if (!t.sym_fp) return;
  std::string report = std::to_string(n_lin) + "\n";
  report.reserve(kRowReserve * static_cast<std::size_t>(last_entry(n_lin) + 1));
  for (int i = 1; i <= last_entry(n_lin); ++i) {
    const tab2& e = t.us_tab[i];
    std::string_view name = e.Tsym.empty() ? "00" : e.Tsym.view();
    std::string_view value = e.kval.empty() ? "\"\"" : e.kval.view();
    report += SymbolRow(name, e, value).view();
  }
  t.sym_fp->write(report.data(), report.size());
}
