// Reading the symbol report (.SYM) back, with every fault of its form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "file_fault.h"

struct SymbolRow {
  std::size_t offset = 0;  // of the row's first byte
  std::string target;      // generated name, "00" when the symbol has none
  std::string name;
  std::string scope;
  char kind = 0;
  int line = 0;
  std::string value;  // with its quotes
};

struct SymbolReport {
  std::vector<SymbolRow> rows;  // the rows in form, in file order
  std::vector<FileFault> faults;
};

// Checks and parses the report: the count line "%d\n", then exactly that
// many rows "%-2s %-20s %-20s %c %5d %-20s\n", each of the form kaldo
// writes for its kind, and nothing after the last row's newline.
SymbolReport read_symbol_report(std::string_view text);

// "' <stands for> = <name> in <scope>, <kind>": what a reader of the
// program sees in place of the name, and where it came from.
std::string describe_symbol(const SymbolRow& row);
