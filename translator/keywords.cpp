#include "keywords.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "lexer.h"
#include "platform/files.h"
#include "state.h"

namespace {

constexpr std::size_t kLineBuffer = 512;  // a line holds at most 511 characters
constexpr std::size_t kMaxField = 9;
constexpr int kMaxKeywords = kKeywordTableSize - 1;

bool is_field_blank(char c) { return c == ' ' || c == '\t'; }  // is_blank, for a char

// NUL, LF and the blanks end a field: one shift and test for the lot.
constexpr uint64_t kFieldEnds =
    uint64_t{1} << '\0' | uint64_t{1} << '\n' | uint64_t{1} << ' ' | uint64_t{1} << '\t';
bool ends_field(char c) {
  auto code = static_cast<unsigned char>(c);
  return code <= ' ' && ((kFieldEnds >> code) & 1) != 0;
}

bool is_decimal(char c) { return static_cast<unsigned char>(c - '0') < 10; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number at the start of field (hexadecimal after a capital 'H', else
// decimal with an optional sign), kept to its low 16 bits; false when the
// field does not begin with one.
bool parse_number(std::string_view field, uint16_t* value) {
  uint32_t v = 0;
  bool any = false;
  if (!field.empty() && field[0] == 'H') {
    for (std::size_t i = 1; i < field.size() && hex_digit(field[i]) >= 0; ++i, any = true)
      v = (v * 16 + static_cast<uint32_t>(hex_digit(field[i]))) & 0xFFFF;
    *value = static_cast<uint16_t>(v);
    return any;
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  for (; i < field.size() && is_decimal(field[i]); ++i, any = true)
    v = (v * 10 + static_cast<uint32_t>(field[i] - '0')) & 0xFFFF;
  if (negative) v = (0x10000 - v) & 0xFFFF;
  *value = static_cast<uint16_t>(v);
  return any;
}

bool is_ignored_line(const char* line) {
  char first = line[0];
  return first == ';' || ends_field(first);
}

char fold_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (same_name(a, b)) return true;  // the usual case: spelled as in the file
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold_case(a[i]) != fold_case(b[i])) return false;
  return true;
}

// Reads one keyword line into entry; false (error 7, nothing stored) when
// the keyword does not fit its field.
bool load_keyword_line(Translator& t, const char* line, tab1& entry) {
  const char* p = line;
  while (!ends_field(*p)) ++p;
  std::string_view keyword(line, static_cast<std::size_t>(p - line));
  if (keyword.size() > decltype(entry.id)::max_len) {
    error(t, kErrKeywordFile);
    return false;
  }
  entry.id = keyword;
  entry.bytes = konst(t, p);
  if (entry.bytes != 1 && entry.bytes != 2) error(t, kErrKeywordFile);
  entry.cod1 = konst(t, p);
  entry.cod2 = entry.bytes == 2 ? konst(t, p) : 0;
  return true;
}

}  // namespace

int16_t konst(Translator& t, const char*& pointer) {
  while (is_field_blank(*pointer)) ++pointer;
  const char* start = pointer;
  // The usual field, decimal digits alone, in one pass; the sum mod 2^16
  // is the one that keeping the low 16 bits at each step gives.
  uint32_t digits_value = 0;
  const char* p = start;
  while (is_decimal(*p)) digits_value = digits_value * 10 + static_cast<uint32_t>(*p++ - '0');
  if (p != start && static_cast<std::size_t>(p - start) <= kMaxField && ends_field(*p)) {
    pointer = p;
    return static_cast<int16_t>(static_cast<uint16_t>(digits_value & 0xFFFF));
  }
  while (!ends_field(*pointer)) ++pointer;
  std::string_view field(start, static_cast<std::size_t>(pointer - start));
  uint16_t value = 0;
  // A field that is cut or holds no number is refused whole: it gives 0.
  if (field.size() > kMaxField || !parse_number(field, &value)) {
    error(t, kErrKeywordFile);
    return 0;
  }
  return static_cast<int16_t>(value);
}

int ld_tab(Translator& t, const char* file_to_read, std::string_view program) {
  const std::string about = std::string(program) + ": " + file_to_read + ": ";
  std::string why;
  auto file = InStream::open(file_to_read, &why);
  if (!file) {
    error(t, kErrKeywordFile);
    t.con.warn(about + "cannot open: " + why);
    return 0;
  }
  int index = 1;
  char line[kLineBuffer];
  bool line_ended = true;  // of the last piece read
  while (std::size_t n = file->gets(line, sizeof line)) {
    line_ended = line[n - 1] == '\n';
    if (is_ignored_line(line)) continue;
    if (index > kMaxKeywords) {
      error(t, kErrKeywordFile);
      continue;
    }
    if (load_keyword_line(t, line, t.rw_tab[index])) ++index;
  }
  // A file cut short may end inside a code and load a wrong one.
  if (!line_ended) t.con.warn(about + "the last line has no line end; is the file cut?");
  if (index == 1) {
    error(t, kErrKeywordFile);
    t.con.warn(about + "no keyword loaded; the keyword table is empty");
  }
  return 0;
}

namespace {

// The slot of the first entry spelled like name in any letter case.
std::size_t keyword_slot(const Translator& t, std::string_view name, uint32_t hash) {
  return t.keyword_index.slot_for(hash, [&](int16_t entry) {
    return equal_ignoring_case(t.rw_tab[entry].id.view(), name);
  });
}

// Adds the entries appended since the last lookup, up to the first empty
// one (the end of the table); of equal keywords the first stays.
[[gnu::noinline]] void update_keyword_index(Translator& t) {
  TableIndex<512>& index = t.keyword_index;
  while (index.indexed < kMaxKeywords && !t.rw_tab[index.indexed + 1].id.empty()) {
    int16_t entry = ++index.indexed;
    std::string_view name = t.rw_tab[entry].id.view();
    uint32_t hash = name_hash(name);
    std::size_t slot = keyword_slot(t, name, hash);
    if (index.slots[slot] == 0) index.fill_slot(slot, entry, hash);
  }
}

}  // namespace

int srch_rw(Translator& t) { return srch_rw(t, name_hash(t.token.view())); }

int srch_rw(Translator& t, uint32_t token_hash) {
  index_keywords(t);
  return keyword_for(t, t.token.view(), token_hash);
}

int16_t index_keywords(Translator& t) {
  const TableIndex<512>& index = t.keyword_index;
  if (index.indexed < kMaxKeywords && !t.rw_tab[index.indexed + 1].id.empty()) update_keyword_index(t);
  return index.indexed;
}

int keyword_for(const Translator& t, std::string_view name, uint32_t hash) {
  if (name.empty()) return 0;  // no entry has an empty id in the table's span
  return t.keyword_index.slots[keyword_slot(t, name, hash)];
}

void disp_tab1(Translator& t, int n_lin) {
  for (int i = 1; i < n_lin && i < kKeywordTableSize; ++i) {
    const tab1& e = t.rw_tab[i];
    t.con.printf("%s %d %d %d\n", e.id.c_str(), e.bytes, e.cod1, e.cod2);
  }
}
