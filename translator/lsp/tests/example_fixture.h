// The bundled example in a folder of its own, with the keyword file beside
// it, served by a server that runs kaldo's analysis in-process.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "kaldo_analyzer.h"
#include "language_features.h"
#include "session.h"
#include "uri.h"

namespace lsp_test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the first `from` in text by `to`; the test fails when there is none.
inline std::string with(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("fixture text not found: " + from);
  return text.replace(at, from.size(), to);
}

// The 0-based line and character (bytes: the example is ASCII) of the
// n-th (0-based) occurrence of what in text.
inline json place_of(const std::string& text, const std::string& what, int n = 0) {
  std::size_t at = text.find(what);
  for (int i = 0; i < n && at != std::string::npos; ++i) at = text.find(what, at + 1);
  if (at == std::string::npos) throw std::runtime_error("not in the text: " + what);
  std::size_t line = 0, start = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++line, start = i + 1;
  return {{"line", line}, {"character", at - start}};
}

inline json range_of(const std::string& text, const std::string& what, int n = 0) {
  json start = place_of(text, what, n);
  json end = start;
  end["character"] = start["character"].get<std::size_t>() + what.size();
  return {{"start", start}, {"end", end}};
}

struct ExampleSession {
  fs::path dir;
  lsp::KaldoAnalyzer analyzer;
  std::vector<json> sent;
  lsp::Server server{[this](const json& m) { sent.push_back(m); }, analyzer};

  ExampleSession() {
    lsp::register_language_features(server, analyzer);
    char tmpl[] = "/tmp/lsp_example_XXXXXX";
    dir = ::mkdtemp(tmpl);
    for (const auto& e : fs::directory_iterator(fs::path(KALDO_SOURCE_DIR) / "examples"))
      fs::copy_file(e.path(), dir / e.path().filename());
    send(json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
              {"params", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}}}});
    send(note("initialized"));
    take();
  }
  ~ExampleSession() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void send(const json& m) { server.receive(lsp::frame(m.dump())); }
  std::vector<json> take() {
    std::vector<json> out;
    out.swap(sent);
    return out;
  }
  std::string uri(const std::string& name) const { return lsp::uri_from_path((dir / name).string()); }
  std::string text(const std::string& name) const { return read_bytes(dir / name); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  void open(const std::string& name, const std::string& text, int version = 1) {
    send(note("textDocument/didOpen",
              {{"textDocument", {{"uri", uri(name)}, {"languageId", "tremic"}, {"version", version}, {"text", text}}}}));
  }
  // The diagnostics last published for each URI by the analyses now due.
  std::map<std::string, json> analyse() {
    server.idle();
    std::map<std::string, json> last;
    for (const json& m : take())
      if (m.value("method", "") == "textDocument/publishDiagnostics") last[m["params"]["uri"]] = m["params"];
    return last;
  }
  json ask(int id, const std::string& method, json params) {
    send(request(id, method, std::move(params)));
    std::vector<json> replies = take();
    for (const json& r : replies)
      if (r.contains("id") && r["id"] == id) return r;
    return nullptr;
  }
  std::set<std::string> folder() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
  }
};

// A diagnostic of kaldo's as published: the Italian text, then the English
// explanation on a second line.
inline json error_json(const json& range, int code, const std::string& message) {
  return {{"range", range},
          {"severity", 1},
          {"code", code},
          {"source", "kaldo"},
          {"message", message + "\n" + lsp::explanation(code)}};
}

}  // namespace lsp_test
