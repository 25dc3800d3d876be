// A server in-process: recorded messages fed in as the client's bytes, its
// messages kept for the test to read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framing.h"
#include "server.h"

namespace lsp_test {

using lsp::json;

// Remembers each analysis it is asked for and answers with preset
// diagnostics.
struct RecordingAnalyzer : lsp::Analyzer {
  struct Call {
    std::string uri;
    std::int64_t version;
    std::string text;
  };
  std::vector<Call> calls;
  std::vector<lsp::Diagnostic> answer;

  std::vector<lsp::FileDiagnostics> analyse(const lsp::Document& doc, const lsp::DocumentStore&) override {
    calls.push_back({doc.uri(), doc.version(), doc.text()});
    return {{doc.uri(), doc.text(), answer}};
  }
};

struct Session {
  RecordingAnalyzer analyzer;
  std::vector<json> sent;
  lsp::Server server{[this](const json& m) { sent.push_back(m); }, analyzer};

  // Raw bytes as the client wrote them.
  void feed(std::string_view bytes) { server.receive(bytes); }
  // One message body, framed.
  void send_text(std::string_view body) { server.receive(lsp::frame(body)); }
  void send(const json& message) { send_text(message.dump()); }
  void send(std::string_view) = delete;  // a body is sent with send_text
  void send(const char*) = delete;
  // The messages sent since the last call.
  std::vector<json> take() {
    std::vector<json> out;
    out.swap(sent);
    return out;
  }
  // Initialized as the client asks, its reply taken.
  void start(const json& capabilities = json::object()) {
    send(json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
              {"params", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}}}});
    send_text(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    take();
  }
};

inline json request(int id, std::string_view method, json params = json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

inline json note(std::string_view method, json params = json::object()) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

}  // namespace lsp_test
