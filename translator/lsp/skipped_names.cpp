#include "skipped_names.h"

#include <unordered_map>
#include <unordered_set>

#include "lexer.h"
#include "state.h"
#include "rename_rules.h"
#include "source_scan.h"

namespace lsp {

namespace {

bool is_word(char c) { return is_letter(static_cast<unsigned char>(c)) || is_digit(static_cast<unsigned char>(c)); }

// The run's keywords and symbols by name, for the many look-ups of the
// skipped lines: the same answers as keyword_of and resolve_in_scope
// without a walk of the tables for each name.
class NameTable {
 public:
  explicit NameTable(const Translator& t) : t_(t) {
    for (int i = 1; i < kKeywordTableSize && !t.rw_tab[i].id.empty(); ++i) keywords_.insert(upper_case(t.rw_tab[i].id.view()));
    for (int16_t i = 1; i <= t.usymb_idx; ++i) symbols_[std::string(t.us_tab[i].id.view())].push_back(i);
  }
  bool is_keyword(std::string_view name) const { return keywords_.count(upper_case(name)) != 0; }
  // The scope's own entry of the name, else Main's; the newest of each.
  int16_t resolve(std::string_view name, std::string_view scope) const {
    auto it = symbols_.find(std::string(name));
    if (it == symbols_.end()) return 0;
    int16_t in_main = 0;
    for (auto e = it->second.rbegin(); e != it->second.rend(); ++e) {
      std::string_view proc = t_.us_tab[*e].proc.view();
      if (proc == scope) return *e;
      if (proc == "Main" && in_main == 0) in_main = *e;
    }
    return in_main;
  }

 private:
  static std::string upper_case(std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  const Translator& t_;
  std::unordered_set<std::string> keywords_;
  std::unordered_map<std::string, std::vector<int16_t>> symbols_;
};

// The offset of the start of each line as kaldo counts lines (at LF).
std::vector<std::size_t> line_starts(const std::string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    starts.push_back(at + 1);
  return starts;
}

// The names on lines first..last (0-based, inclusive; clamped to the text),
// resolved in the scope of the #IF that left them out: a #PROC among them
// opens none, since pass 1 never read it.
void add_in_lines(Analysis& a, const NameTable& names, KaldoNames& lexer, std::string_view uri,
                  const std::string& text, const std::vector<std::size_t>& starts,
                  std::pair<std::size_t, std::size_t> lines, const std::string& scope) {
  if (lines.first >= starts.size()) return;
  std::size_t begin = starts[lines.first];
  std::size_t end = lines.second + 1 < starts.size() ? starts[lines.second + 1] : text.size();
  for (const SourceLine& line : scan_source(std::string_view(text).substr(begin, end - begin), lexer)) {
    for (const SourceToken& x : line.tokens) {
      if (x.code != TK_IDENT || names.is_keyword(x.text)) continue;
      int16_t entry = names.resolve(x.text, scope);
      if (entry == 0) continue;
      std::size_t from = begin + x.begin, to = from;
      while (to < text.size() && is_word(text[to])) ++to;  // the whole word, past what kaldo keeps
      a.occurrences.add({entry, uri, from, to, scope, false});
    }
  }
}

}  // namespace

void add_skipped_names(Analysis& a) {
  if (!a.state || a.skipped.empty()) return;
  NameTable names(*a.state);
  KaldoNames lexer(nullptr);  // no keyword: every word an identifier, told apart by names
  for (const auto& [uri, ranges] : a.skipped) {
    auto text = a.texts.find(uri);
    if (text == a.texts.end() || ranges.empty()) continue;
    const std::vector<std::string>& scopes = a.skipped_scopes[uri];
    std::vector<std::size_t> starts = line_starts(text->second);
    for (std::size_t i = 0; i < ranges.size(); ++i)
      add_in_lines(a, names, lexer, uri, text->second, starts, ranges[i], i < scopes.size() ? scopes[i] : "Main");
  }
}

}  // namespace lsp
