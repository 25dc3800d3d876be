#include "skipped_names.h"

#include "lexer.h"
#include "rename_rules.h"
#include "source_scan.h"

namespace lsp {

namespace {

using LineRanges = std::vector<std::pair<std::size_t, std::size_t>>;

bool in_ranges(const LineRanges& ranges, std::size_t line) {
  for (const auto& [first, last] : ranges)
    if (line >= first && line <= last) return true;
  return false;
}

bool is_word(char c) { return is_letter(static_cast<unsigned char>(c)) || is_digit(static_cast<unsigned char>(c)); }

// The scope a #PROC or #ENDPROC line read by the run opens; the old one otherwise.
std::string scope_after(const SourceLine& line, std::string scope) {
  const std::vector<SourceToken>& tk = line.tokens;
  if (tk.size() < 2 || !tk[0].is('#')) return scope;
  if (tk[1].code == TK_ENDPROC) return "Main";
  if (tk[1].code == TK_PROC && tk.size() > 2 && tk[2].code == TK_IDENT) return tk[2].text;
  return scope;
}

void add_in_file(Analysis& a, const std::string& uri, const std::string& text, const LineRanges& ranges) {
  const Translator& t = *a.state;
  std::string scope = "Main";
  for (const SourceLine& line : scan_source(text)) {
    if (!in_ranges(ranges, line.line)) {
      scope = scope_after(line, std::move(scope));
      continue;
    }
    for (const SourceToken& x : line.tokens) {
      if (x.code != TK_IDENT || keyword_of(t, x.text)) continue;
      int16_t entry = resolve_in_scope(t, x.text, scope);
      if (entry == 0) continue;
      std::size_t end = x.begin;
      while (end < text.size() && is_word(text[end])) ++end;  // the whole word, past what kaldo keeps
      a.occurrences.add({entry, uri, x.begin, end, scope, false});
    }
  }
}

}  // namespace

void add_skipped_names(Analysis& a) {
  if (!a.state) return;
  for (const auto& [uri, ranges] : a.skipped) {
    auto text = a.texts.find(uri);
    if (text != a.texts.end()) add_in_file(a, uri, text->second, ranges);
  }
}

}  // namespace lsp
