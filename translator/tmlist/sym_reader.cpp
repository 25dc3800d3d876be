#include "sym_reader.h"

#include <sstream>

namespace {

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

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// One row: "%-2s %-20s %-20s %c %5d %-20s". Names and scopes hold no blanks;
// the value, last, may.
bool parse_row(const std::string& text, SymbolRow& row) {
  if (text.size() < 3 || text[2] != ' ') return false;
  row.target = trim_right(text.substr(0, 2));
  std::istringstream in(text.substr(3));
  std::string kind;
  if (!(in >> row.name >> row.scope >> kind >> row.line) || kind.size() != 1) return false;
  row.kind = kind[0];
  std::string rest;
  std::getline(in, rest);
  std::size_t start = rest.find_first_not_of(' ');
  row.value = start == std::string::npos ? "" : trim_right(rest.substr(start));
  return true;
}

}  // namespace

std::vector<SymbolRow> read_symbol_report(std::string_view text, std::vector<int>& bad_lines) {
  std::vector<SymbolRow> rows;
  std::istringstream in{std::string(text)};
  std::string line;
  std::getline(in, line);  // the count
  for (int n = 2; std::getline(in, line); ++n) {
    SymbolRow row;
    if (parse_row(line, row))
      rows.push_back(row);
    else
      bad_lines.push_back(n);
  }
  return rows;
}

std::string describe_symbol(const SymbolRow& row) {
  std::string stands_for;
  switch (row.kind) {
    case 'V':
    case 'F': stands_for = row.target; break;
    case 'L':
    case 'P': stands_for = std::to_string(row.line); break;
    case 'C':  // put in place without its quotes
      stands_for = row.value.size() >= 2 ? row.value.substr(1, row.value.size() - 2) : row.value;
      break;
    default: stands_for = row.value;
  }
  return "' " + stands_for + " = " + row.name + " in " + row.scope + ", " + kind_name(row.kind);
}
