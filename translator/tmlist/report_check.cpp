/*
 * Holds symbol rows against the naming rules and ties labels and procedures to gaps in the
 * program. check_report first runs check_names over the generated names, then goes through the
 * rows again for value texts and lines, and last sorts the faults of both passes by row. A name
 * fault is only reported, while a value or line fault also marks its row in left_out.
 */
#include "report_check.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "kaldo_files.h"

namespace {

constexpr int kFastNames = 26;         // A .. Z

// The name kaldo generates for the variable (or fast variable) declared
// in turn `count` (from 0); past the last name it gives the last again.
std::string name_in_turn(char kind, int count) {
  if (kind == 'F') {
    int n = count < kFastNames ? count : kFastNames - 1;
    return {static_cast<char>('A' + n), ' '};
  }
  int n = count < kVariableNames ? count : kVariableNames - 1;
  // Count 37 gives D7: 37 / 10 = 3 picks the letter and 37 % 10 = 7 the digit.
  return {static_cast<char>('A' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string shown(const std::string& target) { return target.substr(0, target.find(' ')); }

std::string other_row(const SymbolRow& row) { return row.name + " (offset " + std::to_string(row.offset) + ")"; }

// The generated-name faults: names out of turn when every row was read,
// else names given twice within a kind.
void check_names(const std::vector<SymbolRow>& rows, bool all_rows_read, ReportCheck& out) {
  std::map<std::string, std::size_t> first_with;  // kind letter and name: the first row
  std::map<char, int> count;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const SymbolRow& row = rows[k];
    if (row.kind != 'V' && row.kind != 'F') continue;
    std::string key = row.kind + row.target;
    // try_emplace leaves the first row in place, so a later row of the same kind and name can
    // point back to it.
    auto [first, added] = first_with.try_emplace(key, k);
    // Counted for a misnamed row too, so that one wrong name does not put the rows after it out of
    // turn.
    std::string due = name_in_turn(row.kind, count[row.kind]++);
    std::string text;
    if (all_rows_read && row.target != due) {
      text = row.name + " has the generated name " + shown(row.target) + " where kaldo gives " + shown(due);
      for (std::size_t j = 0; j < rows.size(); ++j)
        if (j != k && rows[j].kind == row.kind && rows[j].target == row.target) {
          text += "; " + other_row(rows[j]) + " has " + shown(row.target) + " too";
          break;
        }
    } else if (!all_rows_read && !added) {
      text = row.name + " has the generated name " + shown(row.target) + ", which " + other_row(rows[first->second]) +
             " has too";
    }
    if (!text.empty()) out.faults.push_back({k, {row.offset, text}});
  }
}

// The first gap from `from` on whose line is `line`, or -1.
int gap_of(const std::vector<uint16_t>& gap_lines, int from, int line) {
  for (std::size_t g = static_cast<std::size_t>(from < 0 ? 0 : from); g < gap_lines.size(); ++g)
    if (gap_lines[g] == static_cast<uint16_t>(line)) return static_cast<int>(g);
  return -1;
}

}  // namespace

bool value_in_form(const SymbolRow& row) {
  if (row.kind != 'C' && row.kind != 'S') return true;
  std::string_view v = row.value;
  // The size test comes first: it keeps front and back off an empty text and refuses a lone quote,
  // which would otherwise serve as both ends.
  if (v.size() < 2 || v.size() > kMaxValue || v.front() != '"' || v.back() != '"') return false;
  return v.substr(1, v.size() - 2).find_first_of(std::string_view("\"\n\x1A", 3)) == std::string_view::npos;
}

ReportCheck check_report(const std::vector<SymbolRow>& rows, const std::vector<uint16_t>& gap_lines,
                         bool all_rows_read) {
  ReportCheck out;
  out.left_out.assign(rows.size(), false);
  out.gap.assign(rows.size(), -1);
  check_names(rows, all_rows_read, out);
  // The search starts at the last gap found, not after it, so two labels on one line share a gap.
  // A row that finds none leaves the cursor where it was.
  int cursor = -1;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const SymbolRow& row = rows[k];
    std::string text;
    if (!value_in_form(row)) {
      text = row.name + " has a value text that no declaration gives back";
    } else if (row.kind == 'L' || row.kind == 'P') {
      out.gap[k] = gap_of(gap_lines, cursor, row.line);
      if (out.gap[k] < 0)
        text = row.name + " (line " + std::to_string(row.line) + ") stands before no record";
      else
        cursor = out.gap[k];
    }
    if (text.empty()) continue;
    out.left_out[k] = true;
    out.faults.push_back({k, {row.offset, text}});
  }
  std::stable_sort(out.faults.begin(), out.faults.end(),
                   [](const RowFault& a, const RowFault& b) { return a.row < b.row; });
  return out;
}
