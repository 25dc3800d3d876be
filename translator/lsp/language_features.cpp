/*
 * Answers the editor's requests about the names and #INCLUDE lines of a document. Most handlers
 * turn the request's params into a Target (document, byte offset, analysis), work in byte offsets
 * on Latin-1 text, and convert to line and character only when writing the answer. A name is
 * looked up among the occurrences a run recorded; hover and definition alone fall back on the
 * lines around the cursor. Registration wraps the handlers so that the cache of line indexes is
 * emptied before each request.
 */
#include "language_features.h"

#include <algorithm>
#include <map>
#include <optional>

#include "diagnostic_hover.h"
#include "document_symbols.h"
#include "lexer.h"
#include "platform/files.h"
#include "rename_rules.h"
#include "text_encoding.h"
#include "uri.h"

namespace lsp {

namespace {

// The protocol's answer to a request it cannot carry out (a refused rename).
constexpr int kRequestFailed = -32803;

bool is_word(unsigned char c) { return is_letter(c) || is_digit(c); }

// The name at offset: its bytes, cut as kaldo cuts them, and where it stands.
struct Word {
  std::string name;
  std::size_t begin = 0, end = 0;
};

// Grows both ways from the offset, so a cursor just past the last letter still finds the name. An
// offset beyond the text is taken as its end, and a run of characters that starts with a digit,
// such as 12AB, is no name. Only name is cut to kMaxIdent; begin and end span the whole word.
std::optional<Word> word_at(const std::string& text, std::size_t offset) {
  std::size_t begin = std::min(offset, text.size()), end = begin;
  while (begin > 0 && is_word(static_cast<unsigned char>(text[begin - 1]))) --begin;
  while (end < text.size() && is_word(static_cast<unsigned char>(text[end]))) ++end;
  if (begin == end || !is_letter(static_cast<unsigned char>(text[begin]))) return std::nullopt;
  std::string name = text.substr(begin, std::min<std::size_t>(end - begin, kMaxIdent));
  return Word{name, begin, end};
}

// Strips leading blanks only. The view still ends at end, so end minus its size is the offset of
// its first kept byte, which includes() uses to search the text.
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
  // Visits the lines that start before the offset, the offset's own line included: inside a #PROC
  // line the scope is already that procedure, inside an #ENDPROC line it is already Main.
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
      // Cut to the same length as word_at cuts a name, so that both can be compared with what the
      // run kept.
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
  // Each analysis is kept under the document it was made for, so another document's counts only
  // when its texts hold uri. The pointer belongs to the analyzer and dies when that document is
  // analysed again or forgotten.
  for (const auto& [other, doc] : open.all())
    if (other != uri)
      if (const Analysis* a = analyzer.analysis(other); a && a->texts.count(uri)) return a;
  return analyzer.analysis(uri);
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

// Takes the first declaration recorded for the entry; callers must handle null, for an entry whose
// declaration was not placed in a file.
const Declaration* declaration_of(const Analysis& a, int16_t entry) {
  for (const Declaration& d : a.declarations)
    if (d.entry == entry) return &d;
  return nullptr;
}

json file_start() {
  json at = {{"line", 0}, {"character", 0}};
  return {{"start", at}, {"end", at}};
}

// Gives two digits in capitals from the low eight bits: 26 gives 1A, 5 gives 05.
std::string hex_byte(int b) {
  const char* digits = "0123456789ABCDEF";
  return std::string{digits[(b >> 4) & 15], digits[b & 15]};
}

// One instance serves all the handlers. They are const, but share the mutable line index cache
// without a lock, so requests must be handled one at a time.
class Features {
 public:
  Features(Server& server, KaldoAnalyzer& analyzer) : server_(server), analyzer_(analyzer) {}

  // A request starts: the line indexes of the texts the last one placed
  // positions in may be stale.
  void begin_request() const { request_lines_.clear(); }

  // A text's line index is built once per request: built for each position,
  // the whole document's index was most of a hover's time.
  json position_json(const std::string& text, std::size_t offset) const {
    // The key is the string's address, so callers must pass the stored text itself, not a
    // temporary copy, and the text must not change during the request. try_emplace builds the
    // index only when the address is new.
    const LineIndex& lines = request_lines_.try_emplace(&text, text).first->second;
    Position p = lines.position(text, offset, server_.encoding());
    return {{"line", p.line}, {"character", p.character}};
  }
  json range_json(const std::string& text, std::size_t begin, std::size_t end) const {
    return {{"start", position_json(text, begin)}, {"end", position_json(text, end)}};
  }

  // Borrowed pointers, good for one request. analysis is null when no run is kept for the
  // document, so each user checks it or relies on a helper that did.
  struct Target {
    const Document* doc;
    std::size_t offset;
    const Analysis* analysis;
  };
  Target target(const json& params) const {
    const Document& doc = server_.document(params);
    // A missing field makes at() throw, so no handler goes on with a half-read position.
    const json& p = params.at("position");
    Position at{p.at("line").get<std::uint64_t>(), p.at("character").get<std::uint64_t>()};
    return {&doc, doc.lines().offset(doc.text(), at, server_.encoding()),
            analysis_of(analyzer_, server_.documents(), doc.uri())};
  }

  // The occurrence under the cursor, when the analysis read this text.
  const Occurrence* occurrence_at(const Target& at) const {
    if (!at.analysis) return nullptr;
    auto read = at.analysis->texts.find(at.doc->uri());
    // Occurrences are byte offsets into the text the run read. After an edit not yet analysed they
    // would point at the wrong bytes, so a differing text gives no occurrence at all.
    if (read == at.analysis->texts.end() || read->second != at.doc->text()) return nullptr;
    return at.analysis->occurrences.at(at.doc->uri(), at.offset);
  }

  // The entry the name under the cursor means, with the word: as the run
  // resolved it, else (a line the run did not compile) from the scope the
  // lines around it open.
  std::pair<int16_t, std::optional<Word>> entry_at(const Target& at) const {
    // Entry 0 means no symbol. It also comes back when there is no analysis, so a nonzero entry
    // tells the caller that the analysis is there.
    std::optional<Word> w = word_at(at.doc->text(), at.offset);
    if (!w || !at.analysis) return {0, w};
    if (const Occurrence* o = occurrence_at(at)) return {o->entry, w};
    return {resolve_in_scope(*at.analysis->state, w->name, scope_at(at.doc->text(), w->begin)), w};
  }

  json location(const Analysis& a, const Occurrence& o) const {
    auto it = a.texts.find(o.uri);
    static const std::string none;
    // Both branches are const lvalues, so this binds to the stored string without a copy, and its
    // address stays a good key for the line index cache.
    const std::string& text = it == a.texts.end() ? none : it->second;
    return {{"uri", o.uri}, {"range", range_json(text, o.begin, o.end)}};
  }

  json references(const json& params) const {
    Target at = target(params);
    const Occurrence* here = occurrence_at(at);
    json out = json::array();
    if (!here) return out;
    // A request without a context, or without the flag in it, gets the uses alone. The list covers
    // every file of the run where the entry occurs, not just this document.
    bool with_declaration = params.value("context", json::object()).value("includeDeclaration", false);
    for (const Occurrence* o : at.analysis->occurrences.of(here->entry))
      if (with_declaration || !o->declaration) out.push_back(location(*at.analysis, *o));
    return out;
  }

  json highlights(const json& params) const {
    Target at = target(params);
    const Occurrence* here = occurrence_at(at);
    json out = json::array();
    if (!here) return out;
    const std::string& text = at.doc->text();
    for (const Occurrence* o : at.analysis->occurrences.of(here->entry))
      if (o->uri == at.doc->uri())
        out.push_back({{"range", range_json(text, o->begin, o->end)}, {"kind", o->declaration ? 3 : 1}});
    return out;
  }

  // The occurrence a rename at params starts from; refused with a reason.
  const Occurrence& renamed(const Target& at) const {
    std::optional<Word> w = word_at(at.doc->text(), at.offset);
    if (!w || !at.analysis) throw RequestError(kRequestFailed, "no name here to rename");
    const Occurrence* o = occurrence_at(at);
    if (std::optional<std::string> why = word_refusal(*at.analysis->state, w->name, o))
      throw RequestError(kRequestFailed, utf8_from_latin1(*why));
    // Relies on word_refusal giving a reason whenever o is null; a change there that lets null
    // through would break this dereference.
    return *o;
  }

  json prepare_rename(const json& params) const {
    Target at = target(params);
    const Occurrence& o = renamed(at);
    // The placeholder comes from the document's bytes, not from the entry's kept name, so a word
    // longer than kMaxIdent is offered whole.
    return {{"range", range_json(at.doc->text(), o.begin, o.end)},
            {"placeholder", utf8_from_latin1(at.doc->text().substr(o.begin, o.end - o.begin))}};
  }

  json rename(const json& params) const {
    Target at = target(params);
    const Occurrence& here = renamed(at);
    std::string utf8 = params.at("newName").get<std::string>();
    // The new name is checked in Latin-1, as the sources hold it, while the edits carry the
    // client's own UTF-8 text.
    std::string name = latin1_from_utf8(utf8, PositionEncoding::kUtf8);
    const Analysis& a = *at.analysis;
    if (std::optional<std::string> why = rename_refusal(*a.state, a.occurrences, here.entry, name))
      throw RequestError(kRequestFailed, utf8_from_latin1(*why));
    json changes = json::object();
    // Edits every occurrence, the declaration too, grouped by file. location() supplies the range;
    // its uri is dropped because it becomes the key, and push_back turns a new key's null into an
    // array.
    for (const Occurrence* o : a.occurrences.of(here.entry)) {
      json edit = location(a, *o);
      edit.erase("uri");
      edit["newText"] = utf8;
      changes[std::string(o->uri)].push_back(std::move(edit));
    }
    return {{"changes", changes}};
  }

  json symbols(const json& params) const {
    const Document& doc = server_.document(params);
    const Analysis* a = analysis_of(analyzer_, server_.documents(), doc.uri());
    if (!a) return json::array();
    auto read = a->texts.find(doc.uri());
    if (read == a->texts.end()) return json::array();
    // Ranges are placed in the text the run read, to which its offsets belong; unlike
    // occurrence_at, this does not ask that the buffer still equal it.
    const std::string& text = read->second;
    return document_symbols(*a, doc.uri(), text,
                            [&](std::size_t begin, std::size_t end) { return range_json(text, begin, end); });
  }

  // The name's hover, then what the diagnostics under the cursor say.
  json hover(const json& params) const {
    Target at = target(params);
    json named = name_hover(at);
    // Goes back from the byte offset to a position in the agreed encoding, to compare with the
    // published diagnostics. With no problem there the name's hover stands alone, null included;
    // with both, the name's range is kept.
    json place = position_json(at.doc->text(), at.offset), range;
    Position p{place["line"].get<std::uint64_t>(), place["character"].get<std::uint64_t>()};
    std::string problems = diagnostic_hover(server_.published(at.doc->uri()), p, &range);
    if (problems.empty()) return named;
    if (named.is_null()) return {{"contents", {{"kind", "plaintext"}, {"value", problems}}}, {"range", range}};
    named["contents"]["value"] = named["contents"]["value"].get<std::string>() + "\n\n" + problems;
    return named;
  }

  json name_hover(const Target& at) const {
    auto [entry, w] = entry_at(at);
    if (!w || !at.analysis) return nullptr;
    const Translator& t = *at.analysis->state;
    std::string text;  // UTF-8
    if (entry != 0) {
      const tab2& e = t.us_tab[entry];
      // The arrow is already UTF-8, so it stays outside the Latin-1 conversions, which would
      // encode its bytes a second time.
      text = utf8_from_latin1(std::string(e.id.view()) + ": " + kind_name(e.typ) + " in " +
                              std::string(e.proc.view())) +
             " \u2192 " + utf8_from_latin1(generated_name(e));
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
    // Include names come first: a file name inside the quotes would otherwise be looked up as a
    // symbol. They need no analysis either.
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
        // The searches can run on into later lines or end as npos, the largest value; both fail
        // these tests. For #INCLUDE "A.TMC" at the start of the text, open is 9 and close 15, so
        // the name spans 10 to 15.
        if (open < end && close < end) {
          // Keeps the trailing slash, so the name can be appended directly.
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
  // Must not outlive a request: a freed text's address could return with other contents and find a
  // stale index.
  mutable std::map<const std::string*, LineIndex> request_lines_;
};

}  // namespace

void register_language_features(Server& server, KaldoAnalyzer& analyzer) {
  // Each registered handler holds a copy of this pointer, which keeps the object alive after the
  // function returns. The server and analyzer are held by reference and must outlive the handlers.
  auto features = std::make_shared<Features>(server, analyzer);
  Dispatcher& d = server.dispatcher();
  auto answer = [features](json (Features::*handler)(const json&) const) {
    return [features, handler](const json& p) {
      // Must come before the handler, which fills the cache anew.
      features->begin_request();
      return ((*features).*handler)(p);
    };
  };
  d.on_request("textDocument/hover", answer(&Features::hover));
  d.on_request("textDocument/definition", answer(&Features::definition));
  d.on_request("textDocument/declaration", answer(&Features::definition));
  d.on_request("textDocument/documentLink", answer(&Features::document_links));
  d.on_request("textDocument/references", answer(&Features::references));
  d.on_request("textDocument/documentHighlight", answer(&Features::highlights));
  d.on_request("textDocument/prepareRename", answer(&Features::prepare_rename));
  d.on_request("textDocument/rename", answer(&Features::rename));
  d.on_request("textDocument/documentSymbol", answer(&Features::symbols));
  // Keep in step with the handlers above, since a client asks only for what is advertised. Links
  // need no resolve step because they already carry their targets.
  server.advertise({{"referencesProvider", true},
                    {"documentHighlightProvider", true},
                    {"renameProvider", {{"prepareProvider", true}}},
                    {"documentSymbolProvider", true},
                    {"hoverProvider", true},
                    {"definitionProvider", true},
                    {"declarationProvider", true},
                    {"documentLinkProvider", {{"resolveProvider", false}}}});
}

}  // namespace lsp
