// Analyses run when the input is idle, and their diagnostics sent to the
// client, converted from byte offsets and Latin-1 at this border. A file
// read by several analyses (an included file) shows what each gave.
#include <algorithm>
#include <map>

#include "server.h"

namespace lsp {

namespace {

// A file's text and where its lines start, for the conversion.
struct TextLines {
  const std::string* text;
  LineIndex lines;
};

using Texts = std::map<std::string, TextLines, std::less<>>;

json position_json(const TextLines& f, std::size_t offset, PositionEncoding e) {
  Position p = f.lines.position(*f.text, offset, e);
  return {{"line", p.line}, {"character", p.character}};
}

json range_json(const TextLines& f, std::size_t begin, std::size_t end, PositionEncoding e) {
  return {{"start", position_json(f, begin, e)}, {"end", position_json(f, end, e)}};
}

json related_json(const RelatedPlace& r, const Texts& texts, PositionEncoding e) {
  auto it = texts.find(r.uri);
  json range = it == texts.end() ? json{{"start", {{"line", 0}, {"character", 0}}},
                                        {"end", {{"line", 0}, {"character", 0}}}}
                                 : range_json(it->second, r.begin, r.end, e);
  return {{"location", {{"uri", r.uri}, {"range", std::move(range)}}},
          {"message", utf8_from_latin1(r.message)}};
}

json diagnostic_json(const Diagnostic& d, const TextLines& f, const Texts& texts, PositionEncoding e) {
  json out = {
      {"range", range_json(f, d.begin, d.end, e)},
      {"severity", d.severity},
      {"source", "kaldo"},
      {"message", utf8_from_latin1(d.message)},
  };
  if (d.code != 0) out["code"] = d.code;
  if (!d.related.empty()) {
    json related = json::array();
    for (const RelatedPlace& r : d.related) related.push_back(related_json(r, texts, e));
    out["relatedInformation"] = std::move(related);
  }
  return out;
}

}  // namespace

void Server::idle() {
  if (exit_code_) return;
  std::set<std::string> due;
  due.swap(pending_);
  for (const std::string& uri : due)
    if (const Document* doc = documents_.find(uri)) analyse_and_publish(*doc);
}

void Server::analyse_and_publish(const Document& doc) {
  std::vector<FileDiagnostics> files = analyzer_.analyse(doc, documents_);
  Texts texts;
  // The document's own text is the one just analysed: its line index is made already.
  for (const FileDiagnostics& f : files)
    texts.emplace(f.uri, TextLines{&f.text, f.uri == doc.uri() ? doc.lines() : LineIndex(f.text)});
  std::set<std::string> touched = read_by_[doc.uri()];
  for (const std::string& uri : touched) diagnostics_[uri].erase(doc.uri());
  std::set<std::string>& read = read_by_[doc.uri()];
  read.clear();
  read.insert(doc.uri());
  diagnostics_[doc.uri()][doc.uri()] = json::array();
  for (const FileDiagnostics& f : files) {
    json list = json::array();
    for (const Diagnostic& d : f.diagnostics)
      list.push_back(diagnostic_json(d, texts.at(f.uri), texts, encoding_));
    diagnostics_[f.uri][doc.uri()] = std::move(list);
    read.insert(f.uri);
  }
  touched.insert(read.begin(), read.end());
  for (const std::string& uri : touched) publish(uri);
}

void Server::drop_analysis(const std::string& origin) {
  auto it = read_by_.find(origin);
  if (it == read_by_.end()) return;
  std::set<std::string> touched = std::move(it->second);
  read_by_.erase(it);
  for (const std::string& uri : touched) {
    diagnostics_[uri].erase(origin);
    if (diagnostics_[uri].empty()) diagnostics_.erase(uri);
    if (uri != origin) publish(uri);
  }
}

// The version is the open document's; a file not open has none.
void Server::publish(const std::string& uri) {
  json params = {{"uri", uri}, {"diagnostics", published(uri)}};
  if (const Document* doc = documents_.find(uri)) params["version"] = doc->version();
  send_(notification("textDocument/publishDiagnostics", std::move(params)));
}

// The same error found by two analyses (a program's and that of its
// included file read within it) shows once.
json Server::published(const std::string& uri) const {
  json list = json::array();
  auto it = diagnostics_.find(uri);
  if (it != diagnostics_.end())
    for (const auto& [origin, given] : it->second)
      for (const json& d : given)
        if (std::find(list.begin(), list.end(), d) == list.end()) list.push_back(d);
  return list;
}

}  // namespace lsp
