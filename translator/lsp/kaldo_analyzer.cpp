#include "kaldo_analyzer.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "error_explanations.h"
#include "error_messages.h"
#include "gnu_diagnostics.h"
#include "includer.h"
#include "skipped_names.h"
#include "lexer.h"
#include "library_run.h"
#include "open_sources.h"
#include "platform/console.h"
#include "run_files.h"
#include "state.h"

namespace lsp {

namespace {

constexpr const char* kIrregularEnd = "Raggiunta la fine del file sorgente in modo irregolare";
constexpr const char* kIncludedHere = "included here";

// The screen and keyboard of a run in memory: kept, never shown; no key
// is ever waited for.
class QuietConsole : public Console {
 public:
  void write(const std::string& text) override { screen += text; }
  void wait_key() override {}
  void warn(const std::string& line) override { warnings += line + "\n"; }
  std::string screen;
  std::string warnings;
};

// A note on an error, in the error's file: its place and text.
struct Note {
  std::size_t begin, end;
  std::string text;
};

struct Found {
  std::string file;  // run path
  std::size_t begin, end;
  int code;
  std::string message;
  std::vector<Note> notes = {};
  bool same_error(const Found& o) const {
    return std::tie(file, begin, end, code, message) == std::tie(o.file, o.begin, o.end, o.code, o.message);
  }
};

// The run path of the file the current line comes from.
std::string current_file(const Translator& t) {
  bool in_included = t.includer && t.inp_fp;
  return run_path(t, in_included ? t.file_included.view() : t.file_in.view());
}

// Hears the run's errors and declarations, placing them in the files read.
class Collector : public RunObserver {
 public:
  Collector(OpenSources& files, std::string main) : files_(files), main_(std::move(main)) {}

  void error(const Translator& t, int16_t er_cod, std::string_view detail) override {
    std::string message = error_message(er_cod);
    if (!detail.empty()) message.append(": ").append(detail);
    auto [file, begin, end] = token_place(t, er_cod);
    if (!has_source_place(er_cod) && !t.con.shows_terminal()) message += warnings_since_last(t);
    Found f{file, begin, end, er_cod, message};
    last_added_ = std::none_of(found.begin(), found.end(), [&](const Found& o) { return o.same_error(f); });
    if (last_added_) found.push_back(std::move(f));
  }

  // A note on the error just found (not on one found before), at its token.
  void noted(const Translator& t, std::string_view text) override {
    if (!last_added_ || found.empty()) return;
    auto [file, begin, end] = token_place(t, kErrInternal);
    if (file == found.back().file) found.back().notes.push_back({begin, end, std::string(text)});
  }

  void declared(const Translator& t, int16_t entry) override {
    const tab2& e = t.us_tab[entry];
    OpenSources::File* f = file_of_line(t);
    std::optional<std::pair<std::size_t, std::size_t>> range = f ? token_range(t, kErrRedefined, *f) : std::nullopt;
    if (!range) {  // no line: the start of the main source
      f = files_.find(main_);
      range.emplace(0, 0);
    }
    if (!f) return;
    auto [begin, end] = *range;
    if (e.typ == 'C' || e.typ == 'S') {  // the token is the value: the name stands before it
      std::size_t line_start = f->text.rfind('\n', begin == 0 ? 0 : begin - 1);
      line_start = line_start == std::string::npos || begin == 0 ? 0 : line_start + 1;
      std::size_t at = f->text.find(e.id.view(), line_start);
      if (at == std::string::npos || at > begin) return;
      begin = at;
      end = at + e.id.size();
    }
    declarations.push_back({entry, f->uri, begin, end});
    occurrences.add({entry, f->uri, begin, end, e.proc.view(), true});
  }

  void used(const Translator& t, int16_t entry) override {
    if (qualified_ && qualified_->second == t.line_first_physical) {
      std::string scope = std::move(qualified_->first);
      qualified_.reset();
      add_use(t, entry, scope);
      return;
    }
    qualified_.reset();
    add_use(t, entry, t.ThisProc.view());
  }

  void scope_named(const Translator& t) override {
    qualified_.emplace(std::string(t.ProcToSrch.view()), t.line_first_physical);
    if (int16_t p = procedure_entry(t, t.ProcToSrch.view())) add_use(t, p, t.ThisProc.view());
  }

  // The name in token, as it stands in its file: the whole word, also
  // past the length kaldo keeps.
  void add_use(const Translator& t, int16_t entry, std::string_view scope) {
    if (t.token_start == Translator::kNoIndex) return;
    OpenSources::File* f = file_of_line(t);
    if (!f) return;
    std::size_t line = t.line_first_physical, column = t.token_start;
    if (t.join_at != Translator::kNoIndex && column >= t.join_at) {  // on the continuation line, after its '&'
      line += 1;
      column = column - t.join_at + 1;
    }
    std::size_t begin = f->offset(line, column + 1), end = begin;
    const std::string& text = f->text;
    while (end < text.size() && char_is(static_cast<unsigned char>(text[end]), kClassLetter | kClassDigit)) ++end;
    if (end == begin) return;
    if (scope != held_scope_) held_scope_ = occurrences.hold(scope);
    occurrences.add_held({entry, held_uri_, begin, end, held_scope_, false});
  }

  // The file the current line comes from, as current_file finds it; the
  // last one found is kept, since every name of every line asks.
  OpenSources::File* file_of_line(const Translator& t) {
    bool in_included = t.includer && t.inp_fp;
    std::string_view name = in_included ? t.file_included.view() : t.file_in.view();
    if (last_file_ && in_included == last_in_included_ && name == last_name_) return last_file_;
    last_file_ = files_.find(current_file(t));
    last_in_included_ = in_included;
    last_name_.assign(name);
    if (last_file_) held_uri_ = occurrences.hold(last_file_->uri);
    return last_file_;
  }

  // The file and byte range of the token an error raised now points at
  // (the start of the main source when it concerns no line).
  std::tuple<std::string, std::size_t, std::size_t> token_place(const Translator& t, int16_t er_cod) {
    std::string file = current_file(t);
    OpenSources::File* f = files_.find(file);
    std::optional<std::pair<std::size_t, std::size_t>> range = f ? token_range(t, er_cod, *f) : std::nullopt;
    if (!range) return {main_, 0, 0};
    return {file, range->first, range->second};
  }

  // The byte range in f of the token an error raised now points at; none
  // when the error concerns no line.
  static std::optional<std::pair<std::size_t, std::size_t>> token_range(const Translator& t, int16_t er_cod,
                                                                        OpenSources::File& f) {
    std::optional<SourcePlace> place = error_line_column(t, er_cod);
    if (!place) return std::nullopt;
    std::size_t begin = f.offset(place->line, place->column);
    std::size_t size = t.token_start != Translator::kNoIndex ? t.token.size() : 1;
    std::size_t end = std::min(begin + std::max<std::size_t>(size, 1), f.line_end(begin));
    return std::make_pair(begin, end);
  }

  // The lines between a false #IF and the line that ends its skip; to the
  // end of the file when the input ends first.
  void false_block(const Translator& t, bool begins) override {
    OpenSources::File* f = files_.find(current_file(t));
    if (!f) return;
    std::size_t line = t.line_first_physical;  // 1-based
    if (begins) {
      skip_from_ = {f->uri, line + (t.join_at != Translator::kNoIndex ? 1 : 0)};  // past the #IF line
      skip_scope_.assign(t.ThisProc.view());
    } else if (skip_from_ && skip_from_->first == f->uri) {
      if (line > skip_from_->second + 1) add_skipped(f->uri, skip_from_->second, line - 2);
      skip_from_.reset();
    }
  }
  void end_of_run() {
    if (skip_from_) add_skipped(skip_from_->first, skip_from_->second, static_cast<std::size_t>(-1));
    skip_from_.reset();
  }
  void add_skipped(const std::string& uri, std::size_t first, std::size_t last) {
    skipped[uri].push_back({first, last});
    skipped_scopes[uri].push_back(skip_scope_);
  }

  std::string warnings_since_last(const Translator& t) {
    const auto& screen = static_cast<const QuietConsole&>(t.con);
    std::string added = screen.warnings.substr(std::min(warned_, screen.warnings.size()));
    warned_ = screen.warnings.size();
    if (!added.empty() && added.back() == '\n') added.pop_back();
    return added.empty() ? "" : "\n" + added;
  }

  std::vector<Found> found;
  std::vector<Declaration> declarations;
  std::map<std::string, std::pair<std::size_t, std::size_t>> include_sites;  // run path: its #INCLUDE's name
  OccurrenceIndex occurrences;  // the declarations and uses, as the run met them
  std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> skipped;  // URI: lines
  std::map<std::string, std::vector<std::string>> skipped_scopes;                    // URI: their scopes

 private:
  std::optional<std::pair<std::string, std::size_t>> qualified_;  // the scope for the next use, and its line
  OpenSources& files_;
  OpenSources::File* last_file_ = nullptr;
  bool last_in_included_ = false;
  std::string last_name_;
  std::string_view held_uri_, held_scope_;  // last_file_'s URI and the last scope, as the index holds them
  std::string main_;
  std::size_t warned_ = 0;
  bool last_added_ = false;  // the last error told was not found before
  std::optional<std::pair<std::string, std::size_t>> skip_from_;  // URI, first skipped line (0-based)
  std::string skip_scope_;  // the scope of the #IF that began the skip
};

// The likely cause of the irregular end of file, on the line it points at.
Note irregular_end_cause(const Translator& t, OpenSources::File& file) {
  auto [line, cause] = irregular_end_note(t);
  std::size_t begin = file.offset(line, 1);
  return {begin, file.line_end(begin), std::move(cause)};
}

// An error with its notes: each both related to it and a hint of its own.
void add_notes(const std::vector<Note>& notes, FileDiagnostics& file, Diagnostic error) {
  for (const Note& n : notes) error.related.push_back({file.uri, n.begin, n.end, n.text});
  file.diagnostics.push_back(std::move(error));
  for (const Note& n : notes) file.diagnostics.push_back({n.begin, n.end, 4, 0, n.text, {}});
}

std::string diagnostic_text(const Found& f) {
  std::string english = explanation(f.code);
  return english.empty() ? f.message : f.message + "\n" + english;
}

}  // namespace

// The English meaning and its mending, as `kaldo --explain` gives them.
std::string explanation(int er_cod) {
  const ErrorExplanation* e = error_explanation(er_cod);
  if (e == nullptr || er_cod == 0) return {};
  return std::string("(") + e->meaning + ") " + e->cause + " To mend: " + e->mending;
}

const Analysis* KaldoAnalyzer::analysis(const std::string& uri) const {
  auto it = analyses_.find(uri);
  return it == analyses_.end() ? nullptr : &it->second;
}

std::vector<FileDiagnostics> KaldoAnalyzer::analyse(const Document& doc, const DocumentStore& open) {
  // The last run's count of occurrences: an edit seldom changes it much.
  auto last = analyses_.find(doc.uri());
  expected_occurrences_ = last == analyses_.end() ? 0 : last->second.occurrences.size();
  analyses_.erase(doc.uri());
  if (!doc.path()) return {{doc.uri(), doc.text(), {}}};  // no file: no folder to read from
  if (std::optional<Includer> includer = includer_of(*doc.path(), open))
    if (std::optional<std::vector<FileDiagnostics>> out = analyse_within(doc, *includer, open)) return *out;
  std::vector<FileDiagnostics> out;
  if (std::optional<Analysis> kept = run(*doc.path(), doc.uri(), doc.text(), open, out))
    analyses_[doc.uri()] = std::move(*kept);
  return out;
}

// The included file as its program reads it: the program's analysis, kept
// for the file; its diagnostics, and the program's text for the places
// they relate to. Nothing when the program's run never read the file.
std::optional<std::vector<FileDiagnostics>> KaldoAnalyzer::analyse_within(const Document& doc,
                                                                          const Includer& includer,
                                                                          const DocumentStore& open) {
  std::vector<FileDiagnostics> files;
  std::optional<Analysis> kept = run(includer.path, includer.uri, includer.text, open, files);
  if (!kept || !kept->texts.count(doc.uri())) return std::nullopt;
  std::vector<FileDiagnostics> out{{doc.uri(), doc.text(), {}}, {includer.uri, includer.text, {}}};
  for (FileDiagnostics& f : files)
    if (f.uri == doc.uri()) out[0] = std::move(f);
  analyses_[doc.uri()] = std::move(*kept);
  return out;
}

std::optional<Analysis> KaldoAnalyzer::run(const std::string& main, const std::string& uri, const std::string& text,
                                           const DocumentStore& open, std::vector<FileDiagnostics>& out) {
  out = {{uri, text, {}}};
  OpenSources files(open);
  QuietConsole screen;
  Collector collector(files, main);
  collector.occurrences.reserve(expected_occurrences_ + expected_occurrences_ / 8);
  auto state = std::make_unique<Translator>(screen);
  Translator& t = *state;
  files.on_open = [&](const std::string& requested) {
    if (requested == main) return;
    auto [file, begin, end] = collector.token_place(t, kErrIncludeNotFound);
    if (file == main) collector.include_sites[requested] = {begin, end};
  };
  LibraryRunEnd end = translate_in_memory(t, main, files, &collector);
  if (end == LibraryRunEnd::kBadName) {
    std::string name = main.substr(main.rfind('/') + 1);
    out[0].diagnostics.push_back(
        {0, 0, 1, 0, "nome del file sorgente troppo lungo (max 8 caratteri e estensione): " + name, {}});
    return std::nullopt;
  }
  if (end == LibraryRunEnd::kAborted && screen.screen.find(kIrregularEnd) != std::string::npos) {
    std::string file = current_file(t);
    OpenSources::File* f = files.find(file);
    std::size_t at = f ? f->text.size() : 0;
    collector.found.push_back({f ? file : main, at, at, 0, kIrregularEnd});
    if (f) collector.found.back().notes.push_back(irregular_end_cause(t, *f));
  }
  // Each file read, the main first, and the errors found in it.
  std::map<std::string, std::size_t> index_of;  // run path: its place in out
  index_of[main] = 0;
  Analysis kept;
  kept.texts[uri] = text;
  for (const Found& f : collector.found) {
    auto at = index_of.find(f.file);
    OpenSources::File* file = files.find(f.file);
    if (at == index_of.end() && file) {
      at = index_of.emplace(f.file, out.size()).first;
      out.push_back({file->uri, file->text, {}});
    }
    std::size_t i = at == index_of.end() ? 0 : at->second;
    Diagnostic d{f.begin, f.end, 1, f.code, diagnostic_text(f), {}};
    auto site = collector.include_sites.find(f.file);
    if (i != 0 && site != collector.include_sites.end())
      d.related.push_back({uri, site->second.first, site->second.second, kIncludedHere});
    add_notes(f.notes, out[i], std::move(d));
  }
  // A file read without an error still gets its (empty) list.
  for (const auto& [requested, site] : collector.include_sites) {
    OpenSources::File* file = files.find(requested);
    if (!file) continue;
    kept.texts[file->uri] = file->text;
    if (index_of.emplace(requested, out.size()).second) out.push_back({file->uri, file->text, {}});
  }
  kept.state = std::move(state);
  kept.occurrences = std::move(collector.occurrences);
  kept.declarations = std::move(collector.declarations);
  collector.end_of_run();
  kept.skipped = std::move(collector.skipped);
  kept.skipped_scopes = std::move(collector.skipped_scopes);
  add_skipped_names(kept);
  return kept;
}

}  // namespace lsp
