#include "folding.h"

#include <algorithm>
#include <optional>

#include "source_model.h"

namespace lsp {

namespace {

// The directive a line opens with, or 0.
int16_t directive_of(const SourceLine& line) {
  const std::vector<SourceToken>& tk = line.tokens;
  if (line.kind != SourceLine::kProgram || tk.size() < 2 || !tk[0].is('#')) return 0;
  return tk[1].code >= TK_DECLVAR && tk[1].code <= TK_ENDINCLUDE ? tk[1].code : 0;
}

class Folder {
 public:
  explicit Folder(const SourceModel& m) : m_(m) {}

  std::vector<Fold> run() {
    for (std::size_t i = 0; i < m_.lines.size(); ++i) {
      comment_run(i);
      if (!m_.inactive[i]) directive(i);
    }
    comment_run(m_.lines.size());
    if (proc_) add(*proc_, m_.lines.back().last_line + 1, false);
    for (const BlockSpan& b : m_.blocks) add(m_.lines[b.first].last_line, m_.lines[b.last].line, false);
    std::size_t past_end = m_.lines.back().last_line + 1;
    for (const auto& [first, last] : m_.skipped) add(first - 1, last >= past_end ? past_end : last + 1, false);
    std::sort(out_.begin(), out_.end(), [](const Fold& a, const Fold& b) { return a.first < b.first; });
    return out_;
  }

 private:
  // A fold from a line to the line of its closing directive, which stays
  // in sight.
  void add(std::size_t opening, std::size_t closing, bool comment) {
    if (closing > opening + 1) out_.push_back({opening, closing - 1, comment});
  }

  void directive(std::size_t i) {
    const SourceLine& line = m_.lines[i];
    switch (directive_of(line)) {
      case TK_PROC:  // procedures do not nest: a #PROC ends the one before
        if (proc_) add(*proc_, line.line, false);
        proc_ = line.last_line;
        break;
      case TK_ENDPROC:
        if (proc_) add(*proc_, line.line, false);
        proc_.reset();
        break;
      case TK_IF:
        if (!ends_skip(i)) ifs_.push_back(line.last_line);
        break;
      case TK_ENDIF:
        if (!ifs_.empty() && !ends_skip(i)) {
          add(ifs_.back(), line.line, false);
          ifs_.pop_back();
        }
        break;
      default: break;
    }
  }

  // The #IF of a false block and the line that ends its skip are folded
  // from the run's report.
  bool ends_skip(std::size_t i) const {
    return (i > 0 && m_.inactive[i - 1]) || (i + 1 < m_.lines.size() && m_.inactive[i + 1]);
  }

  // Comment lines in a row (at least two), ended by line i.
  void comment_run(std::size_t i) {
    bool comment = i < m_.lines.size() && m_.lines[i].kind == SourceLine::kComment && !m_.inactive[i];
    if (comment && !run_) run_ = m_.lines[i].line;
    if (comment || !run_) return;
    std::size_t last = m_.lines[i - 1].last_line;
    if (last > *run_) out_.push_back({*run_, last, true});
    run_.reset();
  }

  const SourceModel& m_;
  std::vector<Fold> out_;
  std::optional<std::size_t> proc_, run_;
  std::vector<std::size_t> ifs_;
};

}  // namespace

std::vector<Fold> folding_ranges(const std::string& text, const std::string& uri, const Analysis* analysis) {
  SourceModel m = model_source(text, uri, analysis);
  if (m.lines.empty()) return {};
  return Folder(m).run();
}

void register_folding(Server& server, KaldoAnalyzer& analyzer) {
  server.dispatcher().on_request("textDocument/foldingRange", [&server, &analyzer](const json& params) {
    const Document& doc = server.document(params);
    const Analysis* analysis = analysis_reading(analyzer, server.documents(), doc.uri());
    json out = json::array();
    for (const Fold& f : folding_ranges(doc.text(), doc.uri(), analysis)) {
      json range = {{"startLine", f.first}, {"endLine", f.last}};
      if (f.comment) range["kind"] = "comment";
      out.push_back(std::move(range));
    }
    return out;
  });
  server.advertise({{"foldingRangeProvider", true}});
}

}  // namespace lsp
