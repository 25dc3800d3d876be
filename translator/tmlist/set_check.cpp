/*
 * Compares the two pages with each other, and the symbol report with the first page, for faults
 * that need more than one file. Both checks return at most one fault, placed in the second page,
 * and nothing when no conclusion can be drawn.
 */
#include "set_check.h"

#include <cstdint>

#include "kaldo_files.h"

namespace {

// The line number a label after the first page's last record would get.
unsigned first_page_end(const ProgramContents& first) {
  return first.records.empty() ? 10u : first.records.back().line + 10u;
}

}  // namespace

std::optional<FileFault> different_runs(const ProgramContents& first, const ProgramContents& second,
                                        const std::string& first_file) {
  std::optional<int64_t> a = time_text_seconds(first.time_text);
  std::optional<int64_t> b = time_text_seconds(second.time_text);
  // A time text that does not parse is no evidence of different runs, so it yields no fault here.
  if (!a || !b) return std::nullopt;
  int64_t apart = *b > *a ? *b - *a : *a - *b;
  if (apart <= kSameRunSeconds) return std::nullopt;
  return FileFault{second.trailer_at + kTimeTextAt,
                   "built " + second.time_text + ", " + std::to_string(apart) + " s away from " +
                       first_file + " built " + first.time_text + ": files from different runs"};
}

bool only_a_second_page_holds(const ProgramContents& first, const SymbolRow& row) {
  if (row.kind != 'L' && row.kind != 'P') return false;
  // Lines past 32767 are written signed in the report.
  unsigned line = static_cast<uint16_t>(row.line);
  // The first page may itself run past 18000: when its last record is 18000, a label at 18010 can
  // stand at its end, so 18020 counts and 18010 does not.
  return line >= kSecondPageLine && line > first_page_end(first);
}

std::optional<FileFault> lost_second_page(const ProgramContents& first,
                                          const std::vector<SymbolRow>& rows,
                                          const std::string& symbol_file) {
  for (const SymbolRow& row : rows) {
    if (!only_a_second_page_holds(first, row)) continue;
    unsigned line = static_cast<uint16_t>(row.line);
    std::string kind = row.kind == 'L' ? "label " : "procedure ";
    return FileFault{0, "empty, but " + symbol_file + " gives " + kind + row.name + " line " +
                            std::to_string(line) + " (row at offset " + std::to_string(row.offset) +
                            "), which only a second page holds: the second page is lost"};
  }
  return std::nullopt;
}
