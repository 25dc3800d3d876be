#include "language_features.h"

#include <algorithm>
#include <optional>

#include "lexer.h"
#include "platform/files.h"
#include "uri.h"

namespace lsp {

namespace {

bool is_word(unsigned char c) { return is_letter(c) || is_digit(c); }

// The name at offset: its bytes, cut as kaldo cuts them, and where it stands.
struct Word {
  std::string name;
  std::size_t begin = 0, end = 0;
};

std::optional<Word> word_at(const std::string& text, std::size_t offset) {
  std::size_t begin = std::min(offset, text.size()), end = begin;
  while (begin > 0 && is_word(static_cast<unsigned char>(text[begin - 1]))) --begin;
  while (end < text.size() && is_word(static_cast<unsigned char>(text[end]))) ++end;
  if (begin == end || !is_letter(static_cast<unsigned char>(text[begin]))) return std::nullopt;
  std::string name = text.substr(begin, std::min<std::size_t>(end - begin, kMaxIdent));
  return Word{name, begin, end};
}

std::string_view trimmed_line(const std::string& text, std::size_t start, std::size_t end) {
  std::string_view line(text.data() + start, end - start);
  while (!line.empty() && is_blank(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
  return line;
}

// The procedure the offset stands in (the nearest #PROC before it not
// closed by #ENDPROC), else Main.
std::string scope_at(const std::string& text, std::size_t offset) {
  std::string scope = "Main";
  std::size_t start = 0;
  while (start < offset && start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string::npos ? text.size() : lf;
    std::string_view line = trimmed_line(text, start, end);
    if (line.substr(0, 8) == "#ENDPROC") {
      scope = "Main";
    } else if (line.substr(0, 6) == "#PROC ") {
      line.remove_prefix(6);
      while (!line.empty() && is_blank(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
      std::size_t n = 0;
      while (n < line.size() && is_word(static_cast<unsigned char>(line[n]))) ++n;
      scope = std::string(line.substr(0, std::min<std::size_t>(n, kMaxIdent)));
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return scope;
}

// The analysis that read uri: one where it is an included file first, as
// its includer sees it, else its own.
const Analysis* analysis_of(const KaldoAnalyzer& analyzer, const DocumentStore& open, const std::string& uri) {
  for (const auto& [other, doc] : open.all())
    if (other != uri)
      if (const Analysis* a = analyzer.analysis(other); a && a->texts.count(uri)) return a;
  return analyzer.analysis(uri);
}

// The entry a name in scope means, as kaldo looks it up: the scope's own,
// else Main's; the newest of each.
int16_t resolve(const Translator& t, const std::string& name, const std::string& scope) {
  int16_t in_main = 0;
  for (int16_t i = t.usymb_idx; i > 0; --i) {
    const tab2& e = t.us_tab[i];
    if (e.id.view() != name) continue;
    if (e.proc.view() == scope) return i;
    if (e.proc.view() == "Main" && in_main == 0) in_main = i;
  }
  return in_main;
}

int keyword_of(const Translator& t, const std::string& name) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (int i = 1; i < kKeywordTableSize && !t.rw_tab[i].id.empty(); ++i) {
    std::string_view id = t.rw_tab[i].id.view();
    if (id.size() == name.size() &&
        std::equal(id.begin(), id.end(), name.begin(), [&](char a, char b) { return upper(a) == upper(b); }))
      return i;
  }
  return 0;
}

const char* kind_name(char typ) {
  switch (typ) {
    case 'V': return "variable";
    case 'F': return "fast variable";
    case 'C': return "constant";
    case 'S': return "string constant";
    case 'L': return "label";
    case 'P': return "procedure";
    default: return "name";
  }
}

// What an entry becomes in the tokenized program.
std::string becomes(const tab2& e) {
  switch (e.typ) {
    case 'V':
    case 'F': return std::string(e.Tsym.view());
    case 'C':
    case 'S': return std::string(e.kval.view());
    default: return "line " + std::to_string(e.line);
  }
}

const Declaration* declaration_of(const Analysis& a, int16_t entry) {
  for (const Declaration& d : a.declarations)
    if (d.entry == entry) return &d;
  return nullptr;
}

json file_start() {
  json at = {{"line", 0}, {"character", 0}};
  return {{"start", at}, {"end", at}};
}

std::string hex_byte(int b) {
  const char* digits = "0123456789ABCDEF";
  return std::string{digits[(b >> 4) & 15], digits[b & 15]};
}

class Features {
 public:
  Features(Server& server, KaldoAnalyzer& analyzer) : server_(server), analyzer_(analyzer) {}

  json position_json(const std::string& text, std::size_t offset) const {
    Position p = LineIndex(text).position(text, offset, server_.encoding());
    return {{"line", p.line}, {"character", p.character}};
  }
  json range_json(const std::string& text, std::size_t begin, std::size_t end) const {
    return {{"start", position_json(text, begin)}, {"end", position_json(text, end)}};
  }

  struct Target {
    const Document* doc;
    std::size_t offset;
    const Analysis* analysis;
  };
  Target target(const json& params) const {
    const Document& doc = server_.document(params);
    const json& p = params.at("position");
    Position at{p.at("line").get<std::uint64_t>(), p.at("character").get<std::uint64_t>()};
    return {&doc, doc.lines().offset(doc.text(), at, server_.encoding()),
            analysis_of(analyzer_, server_.documents(), doc.uri())};
  }

  // The entry the name under the cursor means, with the word.
  std::pair<int16_t, std::optional<Word>> entry_at(const Target& at) const {
    std::optional<Word> w = word_at(at.doc->text(), at.offset);
    if (!w || !at.analysis) return {0, w};
    return {resolve(*at.analysis->state, w->name, scope_at(at.doc->text(), w->begin)), w};
  }

  json hover(const json& params) const {
    Target at = target(params);
    auto [entry, w] = entry_at(at);
    if (!w || !at.analysis) return nullptr;
    const Translator& t = *at.analysis->state;
    std::string text;  // UTF-8
    if (entry != 0) {
      const tab2& e = t.us_tab[entry];
      text = utf8_from_latin1(std::string(e.id.view()) + ": " + kind_name(e.typ) + " in " +
                              std::string(e.proc.view())) +
             " \u2192 " + utf8_from_latin1(becomes(e));
      if (const Declaration* d = declaration_of(*at.analysis, entry)) {
        auto it = at.analysis->texts.find(d->uri);
        std::size_t line = it == at.analysis->texts.end()
                               ? 0
                               : static_cast<std::size_t>(std::count(it->second.begin(),
                                                                     it->second.begin() + d->begin, '\n'));
        std::string file = path_from_uri(d->uri).value_or(d->uri);
        text += "\n\ndeclared at " + utf8_from_latin1(file.substr(file.rfind('/') + 1)) + ":" +
                std::to_string(line + 1);
      }
    } else if (int k = keyword_of(t, w->name)) {
      const tab1& kw = t.rw_tab[k];
      text = utf8_from_latin1(std::string(kw.id.view())) + ": keyword, code " + hex_byte(kw.cod1) + "H";
      if (kw.bytes > 1) text += " " + hex_byte(kw.cod2) + "H";
    } else {
      return nullptr;
    }
    return {{"contents", {{"kind", "plaintext"}, {"value", text}}},
            {"range", range_json(at.doc->text(), w->begin, w->end)}};
  }

  json definition(const json& params) const {
    Target at = target(params);
    if (std::optional<json> link = include_target(*at.doc, at.offset)) return *link;
    auto [entry, w] = entry_at(at);
    if (entry == 0) return nullptr;
    const Declaration* d = declaration_of(*at.analysis, entry);
    if (!d) return nullptr;
    auto it = at.analysis->texts.find(d->uri);
    if (it == at.analysis->texts.end()) return nullptr;
    return {{"uri", d->uri}, {"range", range_json(it->second, d->begin, d->end)}};
  }

  // Each #INCLUDE "NAME" of a document: the name's range and the file it names.
  struct Include {
    std::size_t begin, end;
    std::string uri;
  };
  std::vector<Include> includes(const Document& doc) const {
    std::vector<Include> out;
    const std::string& text = doc.text();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t lf = text.find('\n', start);
      std::size_t end = lf == std::string::npos ? text.size() : lf;
      std::string_view line = trimmed_line(text, start, end);
      if (line.substr(0, 8) == "#INCLUDE" && doc.path()) {
        std::size_t open = text.find('"', end - line.size());
        std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (open < end && close < end) {
          std::string folder = doc.path()->substr(0, doc.path()->rfind('/') + 1);
          std::string path = dos_resolve(folder + text.substr(open + 1, close - open - 1));
          out.push_back({open + 1, close, uri_from_path(path)});
        }
      }
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
    return out;
  }

  std::optional<json> include_target(const Document& doc, std::size_t offset) const {
    for (const Include& inc : includes(doc))
      if (offset >= inc.begin && offset <= inc.end)
        return json{{"uri", inc.uri}, {"range", file_start()}};
    return std::nullopt;
  }

  json document_links(const json& params) const {
    const Document& doc = server_.document(params);
    json links = json::array();
    for (const Include& inc : includes(doc))
      links.push_back({{"range", range_json(doc.text(), inc.begin, inc.end)}, {"target", inc.uri}});
    return links;
  }

 private:
  Server& server_;
  KaldoAnalyzer& analyzer_;
};

}  // namespace

void register_language_features(Server& server, KaldoAnalyzer& analyzer) {
  auto features = std::make_shared<Features>(server, analyzer);
  Dispatcher& d = server.dispatcher();
  d.on_request("textDocument/hover", [features](const json& p) { return features->hover(p); });
  d.on_request("textDocument/definition", [features](const json& p) { return features->definition(p); });
  d.on_request("textDocument/declaration", [features](const json& p) { return features->definition(p); });
  d.on_request("textDocument/documentLink", [features](const json& p) { return features->document_links(p); });
  server.advertise({{"hoverProvider", true},
                    {"definitionProvider", true},
                    {"declarationProvider", true},
                    {"documentLinkProvider", {{"resolveProvider", false}}}});
}

}  // namespace lsp
