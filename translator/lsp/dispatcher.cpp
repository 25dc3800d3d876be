/*
 * Takes a message body through parsing, a check of its envelope and the choice between request and
 * notification, which rests on whether an id is present. The gate runs before the handler is
 * looked up, so a refused method gets the gate's error even if it is unknown. A std::exception
 * from gate or handler becomes an error reply for a request and is dropped for a notification.
 */
#include "dispatcher.h"

namespace lsp {

void Dispatcher::dispatch_text(std::string_view body) {
  // The false turns exceptions off: bad text yields a discarded value, tested next.
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    send_(error_response(nullptr, kParseError, "message body is no JSON"));
    return;
  }
  dispatch(message);
}

void Dispatcher::dispatch(const json& message) {
  if (!message.is_object() || message.value("jsonrpc", json()) != "2.0") {
    send_(error_response(nullptr, kInvalidRequest, "not a JSON-RPC 2.0 message"));
    return;
  }
  auto id = message.find("id");
  // An id of null or 1.5 is present but not accepted, so the message is refused with a null id
  // rather than run as a notification.
  bool id_ok = id == message.end() || id->is_string() || id->is_number_integer();
  json reply_id = id != message.end() && id_ok ? *id : json();
  auto method = message.find("method");
  auto params = message.find("params");
  // Some clients send "params":null for none.
  bool params_ok = params == message.end() || params->is_object() || params->is_array() || params->is_null();
  // This must precede the next test, which would answer a reply with an error because it has no
  // method.
  if (method == message.end() && id != message.end() && id_ok &&
      (message.contains("result") || message.contains("error")))
    return;  // a reply to a request of ours: none is sent yet
  if (method == message.end() || !method->is_string() || !id_ok || !params_ok) {
    send_(error_response(reply_id, kInvalidRequest, "not a request or notification"));
    return;
  }
  json no_params;
  const json& p = params == message.end() ? no_params : *params;
  if (id == message.end())
    run_notification(*method, p);
  else
    run_request(*id, *method, p);
}

void Dispatcher::run_request(const json& id, const std::string& method, const json& params) {
  try {
    if (gate_) gate_(method);
    auto handler = requests_.find(method);
    if (handler == requests_.end()) throw RequestError(kMethodNotFound, "unknown method " + method);
    send_(response(id, handler->second(params)));
  } catch (const RequestError& e) {
    send_(error_response(id, e.code, e.what()));
  } catch (const json::exception& e) {
    // Handlers can read params with at() and get() unchecked: a missing key or wrong type ends
    // here. This clause must stand before std::exception, its base, which would catch it first.
    send_(error_response(id, kInvalidParams, e.what()));
  } catch (const std::exception& e) {
    send_(error_response(id, kInternalError, e.what()));
  }
}

// A notification gets no reply, whatever happens to it.
void Dispatcher::run_notification(const std::string& method, const json& params) {
  try {
    if (gate_) gate_(method);
    auto handler = notifications_.find(method);
    if (handler != notifications_.end()) handler->second(params);
  } catch (const std::exception&) {
  }
}

}  // namespace lsp
