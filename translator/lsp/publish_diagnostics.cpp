// Analyses run when the input is idle, and their diagnostics sent to the
// client, converted from byte offsets and Latin-1 at this border.
#include "server.h"

namespace lsp {

namespace {

json position_json(const Document& doc, std::size_t offset, PositionEncoding e) {
  Position p = doc.lines().position(doc.text(), offset, e);
  return {{"line", p.line}, {"character", p.character}};
}

json diagnostic_json(const Diagnostic& d, const Document& doc, PositionEncoding e) {
  return {
      {"range", {{"start", position_json(doc, d.begin, e)}, {"end", position_json(doc, d.end, e)}}},
      {"severity", d.severity},
      {"code", d.code},
      {"source", "kaldo"},
      {"message", utf8_from_latin1(d.message)},
  };
}

}  // namespace

void Server::idle() {
  if (exit_code_) return;
  std::set<std::string> due;
  due.swap(pending_);
  for (const std::string& uri : due)
    if (const Document* doc = documents_.find(uri)) publish(uri, doc);
}

// The diagnostics of doc, on its version; none for a closed document.
void Server::publish(const std::string& uri, const Document* doc) {
  json list = json::array();
  if (doc)
    for (const Diagnostic& d : analyzer_.analyse(*doc, documents_))
      list.push_back(diagnostic_json(d, *doc, encoding_));
  json params = {{"uri", uri}, {"diagnostics", std::move(list)}};
  if (doc) params["version"] = doc->version();
  send_(notification("textDocument/publishDiagnostics", std::move(params)));
}

}  // namespace lsp
