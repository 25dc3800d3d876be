// From a message's method name to its handler, answering every request
// with a result or an error.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "json_rpc.h"

namespace lsp {

class Dispatcher {
 public:
  using Request = std::function<json(const json& params)>;
  using Notification = std::function<void(const json& params)>;
  // Called with the method before every handler; it throws RequestError to
  // refuse the message (a refused notification is dropped).
  using Gate = std::function<void(const std::string& method)>;

  explicit Dispatcher(Send send) : send_(std::move(send)) {}

  void on_request(const std::string& method, Request handler) { requests_[method] = std::move(handler); }
  void on_notification(const std::string& method, Notification handler) {
    notifications_[method] = std::move(handler);
  }
  void set_gate(Gate gate) { gate_ = std::move(gate); }

  // One message body as read: -32700 when it is no JSON.
  void dispatch_text(std::string_view body);
  // One parsed message: -32600 when it is no request, notification or
  // response; -32601 for a request of an unknown method.
  void dispatch(const json& message);

 private:
  void run_request(const json& id, const std::string& method, const json& params);
  void run_notification(const std::string& method, const json& params);

  Send send_;
  Gate gate_;
  std::map<std::string, Request, std::less<>> requests_;
  std::map<std::string, Notification, std::less<>> notifications_;
};

}  // namespace lsp
