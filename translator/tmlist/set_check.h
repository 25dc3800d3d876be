// Faults of the files of one translation taken together, which neither
// file shows alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_fault.h"
#include "program_check.h"
#include "sym_reader.h"

// Trailers of the two pages whose times lie more than this apart come
// from different runs.
constexpr int64_t kSameRunSeconds = 2;

// A fault of the second page when both trailers are sound and their times
// lie more than kSameRunSeconds apart; first_file names the first page.
std::optional<FileFault> different_runs(const ProgramContents& first, const ProgramContents& second,
                                        const std::string& first_file);

// Whether a row names a label or procedure numbered from 18000 beyond the
// first page's records: a line that only a second page holds.
bool only_a_second_page_holds(const ProgramContents& first, const SymbolRow& row);

// A fault of an empty (or absent) second page when the symbol report names
// a label or procedure numbered from 18000 beyond the first page's records:
// only a second page holds such a line.
std::optional<FileFault> lost_second_page(const ProgramContents& first,
                                          const std::vector<SymbolRow>& rows,
                                          const std::string& symbol_file);
