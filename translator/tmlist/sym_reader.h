// Reading the symbol report (.SYM) back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SymbolRow {
  std::string target;  // generated name, "00" when the symbol has none
  std::string name;
  std::string scope;
  char kind = 0;
  int line = 0;
  std::string value;  // with its quotes
};

// Parses the report; a row that cannot be read is skipped and its line
// number (1-based) is added to bad_lines.
std::vector<SymbolRow> read_symbol_report(std::string_view text, std::vector<int>& bad_lines);

// "' <stands for> = <name> in <scope>, <kind>": what a reader of the
// program sees in place of the name, and where it came from.
std::string describe_symbol(const SymbolRow& row);
