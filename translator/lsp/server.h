// The language server: the protocol's lifecycle, the open documents and
// their analysis, fed the client's bytes and handing its messages to send.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "analyzer.h"
#include "dispatcher.h"
#include "document_store.h"
#include "framing.h"
#include "text_encoding.h"

namespace lsp {

class Server {
 public:
  Server(Send send, Analyzer& analyzer);

  // Bytes from the client: every whole message among them is handled.
  void receive(std::string_view bytes);
  // Analyses the documents changed since the last call, each once on its
  // latest version, and publishes their diagnostics. Called when no input
  // is waiting, so that a burst of changes costs one analysis.
  void idle();
  // The input has ended.
  void end_of_input();

  // Set once the server is to end: 0 after shutdown, else 1.
  std::optional<int> exit_code() const { return exit_code_; }
  PositionEncoding encoding() const { return encoding_; }
  Dispatcher& dispatcher() { return dispatcher_; }
  const DocumentStore& documents() const { return documents_; }

  // Adds to the capabilities the initialize result gives.
  void advertise(const json& capabilities) { advertised_.update(capabilities); }

  // The diagnostics last published for a URI (empty when none).
  json published(const std::string& uri) const;

  // The open document a request's params name, or RequestError.
  const Document& document(const json& params) const;

 private:
  enum class Stage { kStarting, kRunning, kShutDown };

  void register_lifecycle();
  void register_text_sync();
  void gate(const std::string& method) const;
  json initialize(const json& params);

  void did_open(const json& params);
  void did_change(const json& params);
  void did_close(const json& params);
  void did_save(const json& params);

  void analyse_and_publish(const Document& doc);
  // Drops what the analysis of origin gave, publishing the files it touched.
  void drop_analysis(const std::string& origin);
  void mark_changed(const std::string& uri);
  // The diagnostics of a file: what every analysis that read it gave.
  void publish(const std::string& uri);

  Send send_;
  Analyzer& analyzer_;
  Dispatcher dispatcher_;
  MessageReader reader_;
  DocumentStore documents_;
  std::set<std::string> pending_;  // URIs changed since their last analysis
  // File URI, then the URI of the document whose analysis read it: the
  // diagnostics it gave there, as sent.
  std::map<std::string, std::map<std::string, json>> diagnostics_;
  std::map<std::string, std::set<std::string>> read_by_;  // origin URI: the files it read
  Stage stage_ = Stage::kStarting;
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  std::optional<int> exit_code_;
  json advertised_ = json::object();
};

}  // namespace lsp
