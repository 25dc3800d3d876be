/*
 * Works out what may be typed at the cursor and lists it with the byte range it replaces.
 * Completer models the text, finds the cursor's line, walks back to the start of the word, and
 * then lets the tokens before that word choose the list: directives, labels, procedures, value
 * names, include files, or keywords plus the scope's symbols. The first test in run that matches
 * decides, so their order matters. The request handler converts positions on the way in and out.
 */
#include "completion.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "directive_names.h"
#include "keyword_spelling.h"
#include "source_model.h"
#include "state.h"

namespace lsp {

namespace {

// CompletionItemKind.
enum ItemKind : int { kItemFunction = 3, kItemVariable = 6, kItemKeyword = 14, kItemFile = 17, kItemReference = 18, kItemConstant = 21 };

constexpr std::size_t kMaxIncludeName = 12;  // an 8.3 name: what #INCLUDE takes

bool is_word_byte(char c) { return is_letter(static_cast<unsigned char>(c)) || is_digit(static_cast<unsigned char>(c)); }

// Folds ASCII letters only; other bytes must match exactly. The sizes are compared first because
// std::equal would otherwise read past a shorter b.
bool same_letters(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

// THEN and ELSE count only on request: run offers nothing but labels after the other three words,
// while after these two it adds the general list.
bool is_jump_word(const SourceToken& t, bool with_then_else) {
  if (t.code != TK_IDENT) return false;
  for (const char* w : {"GOTO", "GOSUB", "RESTORE"})
    if (same_letters(t.text, w)) return true;
  return with_then_else && (same_letters(t.text, "THEN") || same_letters(t.text, "ELSE"));
}

int kind_of(char typ) {
  switch (typ) {
    case 'V':
    case 'F': return kItemVariable;
    case 'C':
    case 'S': return kItemConstant;
    case 'L': return kItemReference;
    default: return kItemFunction;
  }
}

std::string detail_of(const tab2& e) {
  switch (e.typ) {
    case 'V': return "variable \u2192 " + std::string(e.Tsym.view());
    case 'F': return "fast variable \u2192 " + std::string(e.Tsym.view());
    case 'C': return "constant \u2192 " + utf8_from_latin1(e.kval.view());
    case 'S': return "string constant \u2192 " + utf8_from_latin1(e.kval.view());
    case 'L': return "label \u2192 line " + std::to_string(e.line);
    default: return "procedure \u2192 line " + std::to_string(e.line);
  }
}

class Completer {
 public:
  // m_ is built from text_, so text_ must stay declared before it. Clamping the offset keeps the
  // backward walk in run inside the text.
  Completer(const Document& doc, std::size_t offset, const Analysis* analysis)
      : doc_(doc), text_(doc.text()), offset_(std::min(offset, doc.text().size())),
        m_(model_source(text_, doc.uri(), analysis)), names_(analysis ? analysis->state.get() : nullptr) {}

  std::vector<Completion> run() {
    std::size_t i = line_at();
    if (i == npos) return general(current_scope());
    const SourceLine& line = m_.lines[i];
    if (m_.inactive[i] || line.kind == SourceLine::kComment || offset_ > line.comment) return {};
    // Only the letters left of the cursor are replaced: with the cursor after PR in PRINT, begin_
    // lands on the P and INT stays behind the inserted text.
    begin_ = offset_;
    while (begin_ > line.begin && is_word_byte(text_[begin_ - 1])) --begin_;
    const std::vector<SourceToken>& tk = line.tokens;
    std::size_t before = 0;  // tokens wholly before the word
    while (before < tk.size() && tk[before].end <= begin_) ++before;
    // A declaration block's names are new ones; a constant's expression
    // (after its '=') reads the names that give a value.
    if (in_block(i)) return in_expression(tk, before, i) ? value_names(m_.scope[i]) : std::vector<Completion>{};
    // The strict comparison leaves out a cursor standing right before the opening quote, which is
    // not yet inside the string.
    if (before < tk.size() && tk[before].code == TK_STRING && tk[before].begin < offset_) return in_string(tk, before);
    const SourceToken* prev = before > 0 ? &tk[before - 1] : nullptr;
    const SourceToken* prev2 = before > 1 ? &tk[before - 2] : nullptr;
    const std::string& scope = m_.scope[i];
    if (begin_ > line.begin && text_[begin_ - 1] == '_') return value_names(scope);
    // A # that is the line's first token may start any directive; further along, as in GOSUB #,
    // before is 2 and only procedure is offered.
    if (prev && prev->is('#')) return directives(before == 1);
    if (prev && prev->code == TK_LABEL && prev2 && prev2->is('#')) return jump_targets(scope);
    if (prev && prev->code == TK_procedure) return procedures();
    if (prev && prev2 && prev2->code == TK_procedure && prev->code == TK_IDENT) return scope_names(prev->text);
    if (prev && is_jump_word(*prev, false)) return labels(scope);
    std::vector<Completion> out;
    if (prev && is_jump_word(*prev, true)) out = labels(scope);
    std::vector<Completion> rest = general(scope);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }

 private:
  static constexpr std::size_t npos = std::string::npos;

  std::size_t line_at() const {
    for (std::size_t i = 0; i < m_.lines.size(); ++i)
      if (m_.lines[i].begin <= offset_ && offset_ <= m_.lines[i].end) return i;
    return npos;
  }
  std::string current_scope() const {
    std::string scope = "Main";
    for (std::size_t i = 0; i < m_.lines.size() && m_.lines[i].begin <= offset_; ++i) scope = m_.scope[i];
    return scope;
  }
  // The opening and closing lines do not count as inside, so directives can still be completed
  // there.
  bool in_block(std::size_t i) const {
    for (const BlockSpan& b : m_.blocks)
      if (i > b.first && i < b.last) return true;
    return false;
  }
  // After the '=' of a constant whose value is no string.
  bool in_expression(const std::vector<SourceToken>& tk, std::size_t before, std::size_t i) const {
    for (const BlockSpan& b : m_.blocks)
      if (i > b.first && i < b.last && b.directive != TK_DECLCONST) return false;
    // The first = decides. After A = with nothing typed yet the answer is true; when a string
    // follows it, as in A = "x", it is false.
    for (std::size_t k = 0; k < before; ++k)
      if (tk[k].is('=')) return k + 1 >= tk.size() || tk[k + 1].code != TK_STRING;
    return false;
  }

  void add(std::vector<Completion>& out, std::string label, int kind, std::string detail) const {
    out.push_back({std::move(label), kind, std::move(detail), begin_, offset_});
  }
  void add_entry(std::vector<Completion>& out, int16_t entry) const {
    const tab2& e = names_.tables().us_tab[entry];
    add(out, std::string(e.id.view()), kind_of(e.typ), detail_of(e));
  }

  std::vector<Completion> general(const std::string& scope) {
    std::vector<Completion> out;
    const Translator& t = names_.tables();
    for (int k = 1; k < kKeywordTableSize && !t.rw_tab[k].id.empty(); ++k)
      add(out, keyword_spelling(t.rw_tab[k].id.view()), kItemKeyword, "keyword");
    for (int16_t e : names_.visible(scope)) add_entry(out, e);
    return out;
  }

  // kinds is a set of typ letters: CLP takes in constants, labels and procedures but leaves out
  // string constants and variables.
  std::vector<Completion> of_kinds(const std::string& scope, std::string_view kinds) {
    std::vector<Completion> out;
    for (int16_t e : names_.visible(scope))
      if (kinds.find(names_.tables().us_tab[e].typ) != std::string_view::npos) add_entry(out, e);
    return out;
  }
  std::vector<Completion> labels(const std::string& scope) { return of_kinds(scope, "L"); }
  std::vector<Completion> value_names(const std::string& scope) { return of_kinds(scope, "CLP"); }

  std::vector<Completion> procedures() {
    std::vector<Completion> out;
    std::set<std::string> seen;
    const Translator& t = names_.tables();
    for (int16_t e = 1; e <= t.usymb_idx; ++e)
      if (t.us_tab[e].typ == 'P' && seen.insert(std::string(t.us_tab[e].id.view())).second) add_entry(out, e);
    return out;
  }
  // What `#procedure name` makes the next look-up find: that scope's names.
  std::vector<Completion> scope_names(const std::string& proc) {
    std::vector<Completion> out;
    std::set<std::string> seen;
    const Translator& t = names_.tables();
    // Going down from the newest entry keeps the latest of equal names, and the reversal restores
    // table order. With X at 3, Y at 5 and X at 7, entries 7 and 5 are taken and come out as 5, 7.
    for (int16_t e = t.usymb_idx; e >= 1; --e)
      if (t.us_tab[e].proc.view() == proc && seen.insert(std::string(t.us_tab[e].id.view())).second)
        add_entry(out, e);
    std::reverse(out.begin(), out.end());
    return out;
  }

  std::vector<Completion> directives(bool line_start) {
    std::vector<Completion> out;
    for (const char* name : kDirectiveNames)
      if (line_start || std::string_view(name) == "procedure") add(out, name, kItemKeyword, "directive");
    return out;
  }

  // The names a GOTO, GOSUB, THEN, ELSE or RESTORE of the scope jumps to
  // that the scope's look-up does not find.
  std::vector<Completion> jump_targets(const std::string& scope) {
    std::vector<Completion> out;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < m_.lines.size(); ++i) {
      if (m_.scope[i] != scope || m_.inactive[i]) continue;
      const std::vector<SourceToken>& tk = m_.lines[i].tokens;
      // A word qualifies when it directly follows a jump word and is neither a keyword, which THEN
      // may also precede, nor a name the look-up knows. seen is tested last so that only accepted
      // names enter it.
      for (std::size_t k = 1; k < tk.size(); ++k)
        if (tk[k].code == TK_IDENT && is_jump_word(tk[k - 1], true) && !names_.keyword(tk[k].text) &&
            !names_.symbol(tk[k].text, scope) && seen.insert(tk[k].text).second)
          add(out, tk[k].text, kItemReference, "label not declared yet");
    }
    return out;
  }

  // Inside a string: the file names of the folder after #INCLUDE.
  std::vector<Completion> in_string(const std::vector<SourceToken>& tk, std::size_t k) {
    // The string must be the third token, right after # and INCLUDE; a document without a path has
    // no folder to list.
    if (k != 2 || !tk[0].is('#') || tk[1].code != TK_INCLUDE || !doc_.path()) return {};
    std::size_t open = tk[k].begin + 1;
    // A closing quote before the cursor means the cursor has left the string. An unclosed string
    // gives npos, which is above every offset and so passes.
    if (text_.find('"', open) < offset_) return {};
    // The word walk stops at a dot, so for PROVA.IN it would replace only IN; starting after the
    // quote replaces the whole name.
    begin_ = open;
    namespace fs = std::filesystem;
    fs::path self(*doc_.path());
    std::set<std::string> files;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty list instead of an exception. The set
    // sorts names that arrive in no fixed order.
    for (const auto& e : fs::directory_iterator(self.parent_path(), ec)) {
      std::string name = e.path().filename().string();
      if (e.is_regular_file(ec) && name.size() <= kMaxIncludeName && name != self.filename().string())
        files.insert(name);
    }
    std::vector<Completion> out;
    for (const std::string& name : files) add(out, name, kItemFile, "file");
    return out;
  }

  const Document& doc_;
  const std::string& text_;
  std::size_t offset_;
  SourceModel m_;
  KaldoNames names_;
  std::size_t begin_ = 0;
};

}  // namespace

std::vector<Completion> completions(const Document& doc, std::size_t offset, const Analysis* analysis) {
  return Completer(doc, offset, analysis).run();
}

void register_completion(Server& server, KaldoAnalyzer& analyzer) {
  server.dispatcher().on_request("textDocument/completion", [&server, &analyzer](const json& params) {
    const Document& doc = server.document(params);
    const json& p = params.at("position");
    Position at{p.at("line").get<std::uint64_t>(), p.at("character").get<std::uint64_t>()};
    std::size_t offset = doc.lines().offset(doc.text(), at, server.encoding());
    const Analysis* analysis = analysis_reading(analyzer, server.documents(), doc.uri());
    json items = json::array();
    for (const Completion& c : completions(doc, offset, analysis)) {
      Position from = doc.lines().position(doc.text(), c.begin, server.encoding());
      Position to = doc.lines().position(doc.text(), c.end, server.encoding());
      json range = {{"start", {{"line", from.line}, {"character", from.character}}},
                    {"end", {{"line", to.line}, {"character", to.character}}}};
      // Labels are converted only here, while detail_of has already converted the values it
      // quotes.
      std::string label = utf8_from_latin1(c.label);
      items.push_back({{"label", label}, {"kind", c.kind}, {"detail", c.detail},
                       {"textEdit", {{"range", range}, {"newText", label}}}});
    }
    return json{{"isIncomplete", false}, {"items", items}};
  });
  // #, _ and the quote each open a place that run treats specially, so the client asks as soon as
  // one is typed.
  server.advertise({{"completionProvider", {{"triggerCharacters", {"#", "_", "\"", ">"}}, {"resolveProvider", false}}}});
}

}  // namespace lsp
