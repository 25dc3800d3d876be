// Fuzz target: the language server's message reader and dispatcher on an
// arbitrary client stream, fed in pieces, with an analysis that reports
// diagnostics at the ends of each document and past them.
//
// Input: a byte giving the size of the pieces (1 to 256), then the bytes
// the client writes.
//
// The invariants: every message the server sends is JSON-RPC 2.0 text that
// reads back as JSON; every reply has an id and either a result or one of
// the protocol's error codes; positions of every open document convert to
// offsets within it; once the server is to exit, nothing more is handled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "analyzer.h"
#include "server.h"

namespace {

using lsp::json;

void check(bool holds) {
  if (!holds) std::abort();
}

struct EdgeAnalyzer : lsp::Analyzer {
  std::vector<lsp::FileDiagnostics> analyse(const lsp::Document& doc, const lsp::DocumentStore&) override {
    std::size_t n = doc.text().size();
    std::vector<lsp::Diagnostic> list = {
        {0, n, 1, 11, doc.text().substr(0, 40), {}}, {n / 2, n + 7, 2, 0, "\xFF", {}}, {n + 3, n, 4, 1, "", {}}};
    return {{doc.uri(), doc.text(), std::move(list)}};
  }
};

void check_message(const json& m) {
  check(m.is_object() && m.value("jsonrpc", "") == "2.0");
  check(json::accept(lsp::serialize(m)));
  if (m.contains("method")) return;
  check(m.contains("id") && (m.contains("result") != m.contains("error")));
  if (m.contains("error")) {
    static const std::set<int> codes = {-32700, -32600, -32601, -32602, -32603, -32002};
    check(codes.count(m["error"].at("code").get<int>()) == 1);
  }
}

void check_documents(const lsp::Server& server) {
  for (const auto& [uri, doc] : server.documents().all()) {
    const std::string& text = doc.text();
    for (std::uint64_t line : {std::uint64_t{0}, std::uint64_t{doc.lines().line_count() - 1}, ~std::uint64_t{0}})
      for (std::uint64_t column : {std::uint64_t{0}, std::uint64_t{3}, ~std::uint64_t{0}})
        check(doc.lines().offset(text, {line, column}, server.encoding()) <= text.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = data[0] + 1u;
  std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  EdgeAnalyzer analyzer;
  std::size_t sent = 0;
  lsp::Server server(
      [&](const json& m) {
        check_message(m);
        ++sent;
      },
      analyzer);
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    bool ended = server.exit_code().has_value();
    std::size_t before = sent;
    server.receive(stream.substr(at, piece));
    if (ended) check(sent == before);
    server.idle();
    check_documents(server);
  }
  server.end_of_input();
  check(server.exit_code() == 0 || server.exit_code() == 1);
  return 0;
}
