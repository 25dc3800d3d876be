/*
 * Answers a code action request with at most one quick fix for each diagnostic the client sends
 * back. The handler turns the diagnostics' ranges into byte offsets, code_actions builds one
 * source model and one set of name tables for the batch and lets the error code choose between an
 * inserted declaration and a respelled keyword, and the handler turns the resulting edits back
 * into protocol positions.
 */
#include "code_actions.h"

#include <optional>

#include "keyword_spelling.h"
#include "source_model.h"
#include "state.h"

namespace lsp {

namespace {

constexpr int kUndeclared = 11;
constexpr int kInternal = 12;

bool is_identifier(std::string_view w) {
  if (w.empty() || !is_letter(static_cast<unsigned char>(w[0]))) return false;
  for (char c : w)
    if (!is_letter(static_cast<unsigned char>(c)) && !is_digit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Both ends count as inside, so an offset at the very end of a line still finds it; npos when no
// line holds it.
std::size_t line_of(const SourceModel& m, std::size_t offset) {
  for (std::size_t i = 0; i < m.lines.size(); ++i)
    if (m.lines[i].begin <= offset && offset <= m.lines[i].end) return i;
  return std::string::npos;
}

// The token at offset in line i, and the one before it.
const SourceToken* token_before(const SourceModel& m, std::size_t i, std::size_t offset) {
  const SourceToken* prev = nullptr;
  for (const SourceToken& t : m.lines[i].tokens) {
    // Relies on the tokens standing in source order; the result is null when nothing on the line
    // starts before offset.
    if (t.begin >= offset) break;
    prev = &t;
  }
  return prev;
}

// The #DECLVAR block closed by a line of its own that is nearest to line
// i among those of scope: the last before it, else the first after it.
const BlockSpan* nearest_block(const SourceModel& m, std::size_t i, const std::string& scope) {
  const BlockSpan* before = nullptr;
  const BlockSpan* after = nullptr;
  for (const BlockSpan& b : m.blocks) {
    // A block opened and closed on one line has no closing line to insert a name in front of.
    if (b.directive != TK_DECLVAR || b.scope != scope || b.last == b.first) continue;
    // Each later match replaces before, while after keeps its first, so with blocks in source
    // order both end up nearest to i.
    if (b.first < i) before = &b;
    if (b.first > i && !after) after = &b;
  }
  return before ? before : after;
}

std::string line_end_of(const std::string& text, std::size_t line_begin) {
  // The inserted line copies the ending of the line above: in "ab\r\ncd" the second line begins at
  // 4 and byte 2 is the CR. The test for 2 keeps the index from going below zero.
  return line_begin >= 2 && text[line_begin - 2] == '\r' ? "\r\n" : "\n";
}

std::optional<CodeAction> declare(const Document& doc, const SourceModel& m, const ReportedError& e) {
  const std::string& text = doc.text();
  std::string name = text.substr(e.begin, e.end - e.begin);
  std::size_t i = line_of(m, e.begin);
  if (!is_identifier(name) || i == std::string::npos) return std::nullopt;
  if (e.begin > 0 && text[e.begin - 1] == '_') return std::nullopt;  // a '_' wants a value, no variable
  const SourceToken* prev = token_before(m, i, e.begin);
  // After a label token the name stands for a label, which a variable's declaration would not
  // provide.
  if (prev && prev->code == TK_LABEL) return std::nullopt;
  const BlockSpan* block = nearest_block(m, i, m.scope[i]);
  if (!block && m.scope[i] != "Main") block = nearest_block(m, i, "Main");
  if (!block) return std::nullopt;
  // An empty range at the start of the closing line makes this a pure insertion, so the name gets
  // a line of its own at the block's end.
  std::size_t at = m.lines[block->last].begin;
  std::string title = "Declare " + utf8_from_latin1(name) + " in the #DECLVAR block of " + utf8_from_latin1(block->scope);
  return CodeAction{title, 0, {at, at, name.substr(0, kMaxIdent) + line_end_of(text, at)}};
}

std::optional<CodeAction> respell(const Document& doc, KaldoNames& names, const ReportedError& e) {
  std::string word = doc.text().substr(e.begin, e.end - e.begin);
  if (!is_directive_name(word)) return std::nullopt;
  int k = names.keyword(word);
  if (k == 0) return std::nullopt;
  std::string spelling = keyword_spelling(names.tables().rw_tab[k].id.view());
  // Without this test the edit could put in a word that is again a directive's name.
  if (is_directive_name(spelling)) return std::nullopt;
  std::string title = "Write " + utf8_from_latin1(spelling) + ": " + utf8_from_latin1(word) +
                      " in capitals is a directive";
  return CodeAction{title, 0, {e.begin, e.end, spelling}};
}

}  // namespace

std::vector<CodeAction> code_actions(const Document& doc, const std::vector<ReportedError>& errors,
                                     const Analysis* analysis) {
  std::vector<CodeAction> out;
  SourceModel m = model_source(doc.text(), doc.uri(), analysis);
  KaldoNames names(analysis ? analysis->state.get() : nullptr);
  for (std::size_t n = 0; n < errors.size(); ++n) {
    const ReportedError& e = errors[n];
    // An empty range names no word, and the upper bound keeps the later substr calls inside the
    // text.
    if (e.end <= e.begin || e.end > doc.text().size()) continue;
    std::optional<CodeAction> a;
    if (e.code == kUndeclared) a = declare(doc, m, e);
    if (e.code == kInternal) a = respell(doc, names, e);
    if (!a) continue;
    // Counts in errors, not in out: if error 0 has no fix and error 1 has one, the single action
    // carries 1.
    a->diagnostic = static_cast<int>(n);
    out.push_back(std::move(*a));
  }
  return out;
}

void register_code_actions(Server& server, KaldoAnalyzer& analyzer) {
  server.dispatcher().on_request("textDocument/codeAction", [&server, &analyzer](const json& params) {
    const Document& doc = server.document(params);
    PositionEncoding enc = server.encoding();
    auto offset = [&](const json& p) {
      Position at{p.at("line").get<std::uint64_t>(), p.at("character").get<std::uint64_t>()};
      return doc.lines().offset(doc.text(), at, enc);
    };
    auto position = [&](std::size_t o) {
      Position p = doc.lines().position(doc.text(), o, enc);
      return json{{"line", p.line}, {"character", p.character}};
    };
    std::vector<json> asked;
    std::vector<ReportedError> errors;
    const json& context = params.value("context", json::object());
    for (const json& d : context.value("diagnostics", json::array())) {
      if (!d.contains("code") || !d["code"].is_number_integer() || d.value("source", "kaldo") != "kaldo") continue;
      // asked and errors grow together, so an action's index also finds the client's own
      // diagnostic to send back.
      asked.push_back(d);
      errors.push_back({d["code"].get<int>(), offset(d.at("range").at("start")), offset(d.at("range").at("end"))});
    }
    json out = json::array();
    const Analysis* analysis = analysis_reading(analyzer, server.documents(), doc.uri());
    for (const CodeAction& a : code_actions(doc, errors, analysis)) {
      json edit = {{"range", {{"start", position(a.change.begin)}, {"end", position(a.change.end)}}},
                   {"newText", utf8_from_latin1(a.change.text)}};
      out.push_back({{"title", a.title},
                     {"kind", "quickfix"},
                     {"isPreferred", true},
                     {"diagnostics", json::array({asked[a.diagnostic]})},
                     {"edit", {{"changes", {{doc.uri(), json::array({edit})}}}}}});
    }
    return out;
  });
  server.advertise({{"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}});
}

}  // namespace lsp
