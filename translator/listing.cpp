#include "listing.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "state.h"

namespace {

// Copies s, at most 2 * kShortCopy bytes, to to: at most two copies of
// fixed size, reading and writing nothing past s.
void copy_upto_32(char* to, std::string_view s) {
  std::size_t n = s.size();
  if (n <= kShortCopy) return copy_short(to, s.data(), n);
  std::memcpy(to, s.data(), kShortCopy);
  std::memcpy(to + n - kShortCopy, s.data() + n - kShortCopy, kShortCopy);
}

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
  static_assert(decltype(tab2::id)::max_len <= 2 * kShortCopy && decltype(tab2::proc)::max_len <= 2 * kShortCopy);

  // Writes the row at text, which has room for kMaxLength bytes; returns
  // its length.
  static std::size_t write(char* text, std::string_view name, const tab2& e, std::string_view value) {
    SymbolRow row(text);
    row.name(name.substr(0, decltype(e.Tsym)::max_len));
    row.column(e.id.view());
    row.column(e.proc.view());
    row.text_[row.size_++] = e.typ;
    row.text_[row.size_++] = ' ';
    row.line_number(e.line);
    row.value(value.substr(0, decltype(e.kval)::max_len));
    row.text_[row.size_++] = '\n';
    return row.size_;
  }

 private:
  explicit SymbolRow(char* text) : text_(text) {}
  static constexpr char kBlanks[] = "                    ";  // a column's width
  static constexpr std::size_t kWidth = sizeof kBlanks - 1;

  // The name in two characters and a blank.
  void name(std::string_view s) {
    std::memcpy(text_ + size_, "   ", 3);
    copy_short(text_ + size_, s.data(), s.size());
    size_ += (s.size() < 2 ? 2 : s.size()) + 1;
  }
  // The text left-aligned in a column, longer ones whole, and a blank.
  void column(std::string_view s) {
    std::memcpy(text_ + size_, kBlanks, kWidth);
    copy_upto_32(text_ + size_, s);
    size_ += (s.size() < kWidth ? kWidth : s.size());
    text_[size_++] = ' ';
  }
  // The last column, as column without the blank.
  void value(std::string_view s) {
    if (s.size() > 2 * kShortCopy) {
      std::memcpy(text_ + size_, s.data(), s.size());
      size_ += s.size();
      return;
    }
    std::memcpy(text_ + size_, kBlanks, kWidth);
    copy_upto_32(text_ + size_, s);
    size_ += (s.size() < kWidth ? kWidth : s.size());
  }
  // "%5d": right-aligned in five characters, and a blank.
  void line_number(int16_t line) {
    char digits[8];
    char* end = digits + sizeof digits;
    const char* from = digits;
    std::size_t n;
    if (line >= 0) {
      from = decimal_digits(static_cast<uint16_t>(line), end);
      n = static_cast<std::size_t>(end - from);
    } else {
      n = static_cast<std::size_t>(std::to_chars(digits, end, line).ptr - digits);
    }
    std::memcpy(text_ + size_, "     ", 5);
    if (n > 5) {  // a negative number of five digits
      std::memcpy(text_ + size_, from, n);
      size_ += n;
    } else {
      copy_short(text_ + size_ + 5 - n, from, n);
      size_ += 5;
    }
    text_[size_++] = ' ';
  }

  char* text_;
  std::size_t size_ = 0;
};

// A text of the heading followed by room for the rows of entries 1 ..
// last and a closing text; *size: the heading's length.
std::string with_room_for_rows(std::string_view heading, int last, std::size_t closing, std::size_t* size) {
  std::size_t rows = last >= 1 ? static_cast<std::size_t>(last) : 0;
  std::string text(heading.size() + rows * SymbolRow::kMaxLength + closing, '\0');
  std::memcpy(text.data(), heading.data(), heading.size());
  *size = heading.size();
  return text;
}

bool listing_open(const Translator& t) { return t.list == 1 && t.lst_fp != nullptr; }

int last_entry(int n) { return n < kSymbolTableSize ? n : kSymbolTableSize - 1; }

}  // namespace

void genlist_s_cut(Translator& t, std::string_view string) {
  constexpr std::size_t kLimit = decltype(t.lst_buf)::max_len - 1;
  std::size_t used = t.lst_buf.size();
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

void write_listing_line(Translator& t) {
  // Written as the bytes it holds: a NUL from the source must not cut it.
  if (listing_open(t)) t.lst_fp->write_line(t.lst_buf.c_str(), t.lst_buf.size());
}

void disp_tab2(Translator& t, int n_lin) {
  if (!listing_open(t)) return;
  constexpr std::string_view kLegend = "\nLEGGENDA: V=variab; C=cost.num; S=cost.stringa; L=etichetta\n";
  int last = last_entry(n_lin - 1);
  std::size_t size;
  std::string dump = with_room_for_rows("\n\nSimboli utilizzati:\n\n", last, kLegend.size(), &size);
  for (int i = 1; i <= last; ++i) {
    const tab2& e = t.us_tab[i];
    if (e.id.empty()) {
      std::memcpy(dump.data() + size, kLegend.data(), kLegend.size());
      size += kLegend.size();
      break;
    }
    size += SymbolRow::write(dump.data() + size, e.Tsym.view(), e, e.kval.view());
  }
  t.lst_fp->write(dump.data(), size);
}

void gensym(Translator& t, int n_lin) {
  if (!t.sym_fp) return;
  int last = last_entry(n_lin);
  std::size_t size;
  std::string report = with_room_for_rows(std::to_string(n_lin) + "\n", last, 0, &size);
  for (int i = 1; i <= last; ++i) {
    const tab2& e = t.us_tab[i];
    std::string_view name = e.Tsym.empty() ? "00" : e.Tsym.view();
    std::string_view value = e.kval.empty() ? "\"\"" : e.kval.view();
    size += SymbolRow::write(report.data() + size, name, e, value);
  }
  t.sym_fp->write(report.data(), size);
}
