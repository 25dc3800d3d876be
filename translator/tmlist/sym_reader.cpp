#include "sym_reader.h"

#include <cstdint>
#include <optional>

#include "kaldo_files.h"
#include "state.h"

namespace {

constexpr std::size_t kNameColumns = 20;   // source name, scope and value
constexpr std::size_t kLineColumns = 5;
constexpr std::size_t kMaxName = 29;       // what an identifier is cut to
constexpr int kMaxRows = kSymbolTableSize - 1;

const char* kind_name(char kind) {
  switch (kind) {
    case 'V': return "variable";
    case 'F': return "fast variable";
    case 'C': return "numeric constant";
    case 'S': return "string constant";
    case 'L': return "label";
    case 'P': return "procedure";
    default: return "unknown kind";
  }
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Reads one row field by field; the first field out of form stops it, and
// pos() is then where its form was broken.
class RowScanner {
 public:
  explicit RowScanner(std::string_view row) : row_(row) {}

  std::size_t pos() const { return pos_; }

  bool blank() { return take(' '); }

  // The next width bytes, whatever they are.
  bool fixed(std::size_t width, std::string& out) {
    if (row_.size() - pos_ < width) return false;
    out = std::string(row_.substr(pos_, width));
    pos_ += width;
    return true;
  }

  // An identifier as the lexer reads it (a letter, then letters and
  // digits), left-aligned in width columns, then the separating blank.
  bool name(std::string& out) {
    std::size_t start = pos_;
    if (pos_ >= row_.size() || !is_letter(row_[pos_])) return false;
    while (pos_ < row_.size() && (is_letter(row_[pos_]) || is_digit(row_[pos_]))) ++pos_;
    if (pos_ - start > kMaxName) return fail_at(start + kMaxName);
    out = std::string(row_.substr(start, pos_ - start));
    return padding(out.size(), kNameColumns) && blank();
  }

  bool kind(char& out) {
    if (pos_ >= row_.size() || std::string_view("VFCSLP").find(row_[pos_]) == std::string_view::npos)
      return false;
    out = row_[pos_++];
    return true;
  }

  // "%5d" of a 16-bit value, then the separating blank.
  bool line(int& out) {
    std::size_t start = pos_;
    while (pos_ < row_.size() && row_[pos_] == ' ') ++pos_;
    std::size_t number = pos_;
    bool negative = take('-');
    std::size_t digits = pos_;
    long value = 0;
    while (pos_ < row_.size() && is_digit(row_[pos_]) && value <= INT16_MAX + 1) {
      value = value * 10 + (row_[pos_++] - '0');
    }
    std::size_t count = pos_ - digits;
    if (count == 0 || (count > 1 && row_[digits] == '0')) return fail_at(digits);
    if (negative && value == 0) return fail_at(number);
    if (negative) value = -value;
    if (value < INT16_MIN || value > INT16_MAX) return fail_at(number);
    std::size_t width = pos_ - number;
    if (number - start != (width < kLineColumns ? kLineColumns - width : 0)) return fail_at(start);
    out = static_cast<int>(value);
    return blank();
  }

  // A quoted text holding no quote, left-aligned in its columns, ending the row.
  bool value(std::string& out) {
    std::size_t start = pos_;
    if (!take('"')) return false;
    while (pos_ < row_.size() && row_[pos_] != '"') ++pos_;
    if (!take('"')) return fail_at(start);
    if (pos_ - start > kMaxValue) return fail_at(start + kMaxValue);
    out = std::string(row_.substr(start, pos_ - start));
    return padding(out.size(), kNameColumns) && (pos_ == row_.size() || fail_at(pos_));
  }

 private:
  bool take(char c) {
    if (pos_ >= row_.size() || row_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool fail_at(std::size_t at) {
    pos_ = at;
    return false;
  }
  // The blanks that fill a text of length size out to width columns.
  bool padding(std::size_t size, std::size_t width) {
    for (std::size_t i = size; i < width; ++i)
      if (!take(' ')) return false;
    return true;
  }

  std::string_view row_;
  std::size_t pos_ = 0;
};

// What kaldo writes for each kind: a variable's two-character name, a fast
// variable's letter and a blank, "00" for the rest; line numbers only for
// labels and procedures; values only for constants.
const char* kind_mismatch(const SymbolRow& r) {
  bool target_ok = r.kind == 'V'   ? is_upper(r.target[0]) && is_digit(r.target[1])
                   : r.kind == 'F' ? is_upper(r.target[0]) && r.target[1] == ' '
                                   : r.target == "00";
  if (!target_ok) return "generated name does not fit the kind";
  bool numbered = r.kind == 'L' || r.kind == 'P';
  if (!numbered && r.line != 0) return "line number given for a kind without one";
  bool valued = r.kind == 'C' || r.kind == 'S';
  if (!valued && r.value != "\"\"") return "value given for a kind without one";
  return nullptr;
}

// The fault of one row (its text without the newline), or nothing.
std::optional<FileFault> parse_row(std::string_view text, int number, SymbolRow& row) {
  RowScanner scan(text);
  const char* what = nullptr;
  if (!scan.fixed(2, row.target) || !scan.blank())
    what = "generated name out of form";
  else if (!scan.name(row.name))
    what = "source name out of form";
  else if (!scan.name(row.scope))
    what = "scope out of form";
  else if (!scan.kind(row.kind) || !scan.blank())
    what = "kind letter out of form";
  else if (!scan.line(row.line))
    what = "line number out of form";
  else if (!scan.value(row.value))
    what = "value out of form";
  std::size_t at = row.offset + scan.pos();
  if (!what && (what = kind_mismatch(row))) at = row.offset;
  if (!what) return std::nullopt;
  return FileFault{at, "row " + std::to_string(number) + ": " + what};
}

// The count of the first line, "%d\n" of a table size; nothing when it is
// out of form (with the fault added).
std::optional<int> read_count(std::string_view text, std::size_t end, SymbolReport& out) {
  if (text.empty()) {
    out.faults.push_back({0, "empty: the count line is missing"});
    return std::nullopt;
  }
  std::size_t line_end = end == std::string_view::npos ? text.size() : end;
  std::size_t i = 0;
  long count = 0;
  while (i < line_end && is_digit(text[i]) && count <= kMaxRows) count = count * 10 + (text[i++] - '0');
  bool ok = i == line_end && i > 0 && !(i > 1 && text[0] == '0') && count <= kMaxRows;
  if (!ok) {
    out.faults.push_back({i < line_end ? i : 0, "count line out of form"});
    return std::nullopt;
  }
  if (end == std::string_view::npos) {
    out.faults.push_back({text.size(), "the file ends inside the count line"});
    return std::nullopt;
  }
  return static_cast<int>(count);
}

}  // namespace

SymbolReport read_symbol_report(std::string_view text) {
  SymbolReport out;
  std::size_t end = text.find('\n');
  std::optional<int> count = read_count(text, end, out);
  if (end == std::string_view::npos) return out;
  int rows = 0;
  for (std::size_t pos = end + 1; pos < text.size();) {
    ++rows;
    std::size_t row_end = text.find('\n', pos);
    if (row_end == std::string_view::npos) {
      out.faults.push_back({text.size(), "row " + std::to_string(rows) + " cut short: no newline"});
      return out;
    }
    SymbolRow row;
    row.offset = pos;
    if (auto fault = parse_row(text.substr(pos, row_end - pos), rows, row))
      out.faults.push_back(*fault);
    else
      out.rows.push_back(row);
    pos = row_end + 1;
  }
  if (count && rows != *count)
    out.faults.push_back({text.size(), std::to_string(rows) + " rows where the count line says " +
                                           std::to_string(*count)});
  return out;
}

std::string describe_symbol(const SymbolRow& row) {
  std::string stands_for;
  switch (row.kind) {
    case 'V':
    case 'F': stands_for = row.target.substr(0, row.target.find(' ')); break;
    case 'L':
    case 'P': stands_for = std::to_string(row.line); break;
    case 'C':  // put in place without its quotes
      stands_for = row.value.size() >= 2 ? row.value.substr(1, row.value.size() - 2) : row.value;
      break;
    default: stands_for = row.value;
  }
  return "' " + stands_for + " = " + row.name + " in " + row.scope + ", " + kind_name(row.kind);
}
