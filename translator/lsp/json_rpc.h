// JSON-RPC 2.0 messages as the protocol uses them: error codes, replies,
// notifications, and their text.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lsp {

using json = nlohmann::json;

// How the server hands a message to the client.
using Send = std::function<void(const json&)>;

enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
};

// Thrown by a handler to answer its request with an error.
struct RequestError : std::runtime_error {
  RequestError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
  int code;
};

json response(const json& id, json result);
json error_response(const json& id, int code, std::string_view message);
json notification(std::string_view method, json params);

// A message's text; never throws (any bad UTF-8 is replaced).
std::string serialize(const json& message);

}  // namespace lsp
