// Folding ranges: #PROC ... #ENDPROC, #IF ... #ENDIF, the declaration
// blocks, and runs of comment lines.
#pragma once

#include "kaldo_analyzer.h"
#include "server.h"

namespace lsp {

struct Fold {
  std::size_t first, last;  // 0-based physical lines, inclusive
  bool comment;
  bool operator==(const Fold&) const = default;
};

// The folds of text (the file at uri), by their first line.
std::vector<Fold> folding_ranges(const std::string& text, const std::string& uri, const Analysis* analysis);

// Registers the request on the server and advertises it.
void register_folding(Server& server, KaldoAnalyzer& analyzer);

}  // namespace lsp
