/*
 * Turns raw client bytes into dispatched messages and holds the lifecycle stage that decides which
 * of them are accepted. receive feeds the reader and hands each whole frame to the dispatcher,
 * whose gate throws RequestError according to the stage. initialize moves the stage on to running
 * and shutdown to its last value, from which exit or the end of the input derives the exit code.
 */
#include "server.h"

#include "capabilities.h"

namespace lsp {

Server::Server(Send send, Analyzer& analyzer)
    : send_(std::move(send)), analyzer_(analyzer), dispatcher_(send_) {
  dispatcher_.set_gate([this](const std::string& method) { gate(method); });
  register_lifecycle();
  register_text_sync();
}

void Server::receive(std::string_view bytes) {
  reader_.feed(bytes);
  // The exit code is tested before each frame, so messages that follow an exit in the same bytes
  // stay unread.
  while (!exit_code_) {
    std::optional<Frame> frame = reader_.next();
    if (!frame) break;
    if (frame->bad_header)
      send_(error_response(nullptr, kParseError, "bad header: " + frame->text));
    else
      dispatcher_.dispatch_text(frame->text);
  }
}

void Server::end_of_input() {
  // A code already set by exit is kept.
  if (!exit_code_) exit_code_ = stage_ == Stage::kShutDown ? 0 : 1;
}

// Before initialize only initialize and exit are taken; after shutdown,
// only exit.
void Server::gate(const std::string& method) const {
  if (method == "exit") return;
  if (stage_ == Stage::kStarting && method != "initialize")
    throw RequestError(kServerNotInitialized, "the server is not initialized");
  if (stage_ == Stage::kShutDown)
    throw RequestError(kInvalidRequest, "the server is shut down");
}

void Server::register_lifecycle() {
  dispatcher_.on_request("initialize", [this](const json& params) { return initialize(params); });
  dispatcher_.on_notification("initialized", [](const json&) {});
  dispatcher_.on_request("shutdown", [this](const json&) {
    stage_ = Stage::kShutDown;
    return json();
  });
  dispatcher_.on_notification("exit",
                              [this](const json&) { exit_code_ = stage_ == Stage::kShutDown ? 0 : 1; });
}

json Server::initialize(const json& params) {
  if (stage_ != Stage::kStarting) throw RequestError(kInvalidRequest, "initialize was sent before");
  encoding_ = choose_encoding(params);
  stage_ = Stage::kRunning;
  json capabilities = server_capabilities(encoding_);
  // Merged last, so a key in advertised_ replaces the same top-level key of the base set; what is
  // advertised after this call is not in the result.
  capabilities.update(advertised_);
  return {{"capabilities", std::move(capabilities)}, {"serverInfo", {{"name", "tremic-lsp"}}}};
}

const Document& Server::document(const json& params) const {
  const std::string& uri = params.at("textDocument").at("uri").get_ref<const std::string&>();
  const Document* doc = documents_.find(uri);
  if (!doc) throw RequestError(kInvalidParams, "document not open: " + uri);
  return *doc;
}

}  // namespace lsp
