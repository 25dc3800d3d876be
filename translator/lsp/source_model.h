// What each token of a document means to kaldo, worked out as the passes
// read the lines: declaration blocks as pass 1 reads them, directive lines,
// program lines with each identifier looked up as pass 2 looks it up (the
// keyword table first, then the symbols of the scope the line stands in),
// and the lines a false #IF left out, as the run reported them. Shared by
// the semantic tokens, folding ranges, completion and code actions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kaldo_analyzer.h"
#include "source_scan.h"

namespace lsp {

enum class Role : uint8_t { kKeyword, kVariable, kConstant, kLabel, kProcedure, kDirective, kString, kNumber };

struct RoleSpan {
  std::size_t begin = 0, end = 0;
  Role role = Role::kKeyword;
  bool declaration = false;
};

// A declaration block: the lines of its directive and of its end (the end
// is the last line when the text ends first).
struct BlockSpan {
  int16_t directive = 0;  // TK_DECLVAR, TK_DECLFAST, TK_DECLCONST
  std::size_t first = 0, last = 0;  // indexes into lines
  std::string scope;
};

struct SourceModel {
  std::vector<SourceLine> lines;
  std::vector<std::string> scope;  // for each line: the scope its names are looked up in
  std::vector<bool> inactive;      // for each line: left out by a false #IF
  std::vector<RoleSpan> roles;     // in text order
  std::vector<BlockSpan> blocks;
  std::vector<std::pair<std::size_t, std::size_t>> skipped;  // physical lines a false #IF left out, 0-based, inclusive
};

// The analysis that read uri: one where it is an included file first, as
// its includer sees it, else its own; null when there is none.
const Analysis* analysis_reading(const KaldoAnalyzer& analyzer, const DocumentStore& open, const std::string& uri);

// The model of text (the file at uri), with the tables of analysis (null:
// none, every identifier then unknown).
SourceModel model_source(const std::string& text, const std::string& uri, const Analysis* analysis);

}  // namespace lsp
