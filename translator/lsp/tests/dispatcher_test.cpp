/*
 * Feeds raw message bodies to a Dispatcher and checks what it sends back, with no framing or
 * server around it. Fixture registers small handlers that succeed or fail in a chosen way and
 * collects each outgoing message in a list. reply_to makes a new Fixture per body and boils the
 * answer down to an id and an error code, which the table of cases compares. The other tests keep
 * one Fixture over several bodies, to see that notifications stay unanswered and that a gate acts
 * before the handlers.
 */
#include "dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dispatcher_test {
namespace {

using lsp::Dispatcher;
using lsp::json;

struct Fixture {
  // Declared before dispatcher, whose callback writes to it, so it is built first and destroyed
  // last. The callbacks hold this, so a Fixture must stay where it was made.
  std::vector<json> sent;
  Dispatcher dispatcher{[this](const json& m) { sent.push_back(m); }};
  int notified = 0;

  Fixture() {
    dispatcher.on_request("echo", [](const json& params) { return params; });
    // at throws the json library's own exception when params has no "x" or is null; that is what
    // becomes -32602.
    dispatcher.on_request("needs/x", [](const json& params) { return params.at("x"); });
    dispatcher.on_request("refuses", [](const json&) -> json { throw lsp::RequestError(-32803, "no"); });
    // A standard exception, not one of the json library's, so it is reported as an internal error,
    // -32603, and not as bad params.
    dispatcher.on_request("fails", [](const json&) -> json { throw std::out_of_range("index"); });
    dispatcher.on_notification("note", [this](const json& params) {
      // Counted before at can throw, so notified tells how often the handler was entered, not how
      // often it succeeded.
      ++notified;
      (void)params.at("x");
    });
  }
};

// The one reply a body gets: its id and error code (0 for a result).
std::pair<json, int> reply_to(std::string_view body) {
  Fixture f;
  f.dispatcher.dispatch_text(body);
  // Puts the number of replies where the id belongs, so the comparison fails and prints how many
  // there were.
  if (f.sent.size() != 1) return {"replies: " + std::to_string(f.sent.size()), 0};
  const json& r = f.sent[0];
  EXPECT_EQ(r.at("jsonrpc"), "2.0");
  return {r.at("id"), r.contains("error") ? r["error"].at("code").get<int>() : 0};
}

TEST(Dispatcher, AnswersEveryRequestWithResultOrError) {
  struct Case {
    std::string body;
    json id;
    int code;
  };
  // The id comes back only from a body that has "jsonrpc":"2.0" and an id that is an integer or a
  // string. So a missing method with id 1 answers 1, while version 1.0 with id 1, or an id of 1.5,
  // answers null. In the last unparsable body, \xc3 opens a two-byte UTF-8 character that the
  // quote cuts short.
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"echo","params":{"a":1}})", 1, 0},
      {R"({"jsonrpc":"2.0","id":"abc","method":"echo"})", "abc", 0},
      {R"({"jsonrpc":"2.0","id":-5,"method":"echo","params":[1]})", -5, 0},
      {R"({"jsonrpc":"2.0","id":6,"method":"echo","params":null})", 6, 0},
      // No JSON at all.
      {R"({"jsonrpc":"2.0","id":1,"method":)", nullptr, -32700},
      {"", nullptr, -32700},
      {"\xff\xfe", nullptr, -32700},
      {std::string(R"({"jsonrpc":"2.0","id":1,"method":"echo","params":")") + "\xc3\"}", nullptr, -32700},
      // JSON, but no request.
      {"[1,2]", nullptr, -32600},
      {"42", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":1})", 1, -32600},
      {R"({"jsonrpc":"1.0","id":1,"method":"echo"})", nullptr, -32600},
      {R"({"id":1,"method":"echo"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":{"n":1},"method":"echo"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"echo"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":null,"method":"echo"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":2,"method":7})", 2, -32600},
      {R"({"jsonrpc":"2.0","id":2,"method":"echo","params":"text"})", 2, -32600},
      // Unknown method, bad params, refusals and faults of a handler.
      {R"({"jsonrpc":"2.0","id":3,"method":"nope"})", 3, -32601},
      {R"({"jsonrpc":"2.0","id":4,"method":"needs/x","params":{}})", 4, -32602},
      {R"({"jsonrpc":"2.0","id":4,"method":"needs/x"})", 4, -32602},
      {R"({"jsonrpc":"2.0","id":5,"method":"refuses"})", 5, -32803},
      {R"({"jsonrpc":"2.0","id":6,"method":"fails"})", 6, -32603},
  };
  for (const Case& c : cases) EXPECT_EQ(reply_to(c.body), std::make_pair(c.id, c.code)) << c.body;
}

TEST(Dispatcher, RequestResultIsTheHandlers) {
  Fixture f;
  f.dispatcher.dispatch_text(R"({"jsonrpc":"2.0","id":1,"method":"echo","params":{"a":"é"}})");
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0], json::parse(R"({"jsonrpc":"2.0","id":1,"result":{"a":"é"}})"));
}

TEST(Dispatcher, NotificationsAndRepliesGetNoAnswer) {
  Fixture f;
  for (const char* body : {
           R"({"jsonrpc":"2.0","method":"note","params":{"x":1}})",
           R"({"jsonrpc":"2.0","method":"note","params":{}})",  // its handler throws
           R"({"jsonrpc":"2.0","method":"note"})",
           R"({"jsonrpc":"2.0","method":"unknown/note"})",
           R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})",
           R"({"jsonrpc":"2.0","id":9,"result":null})",
           R"({"jsonrpc":"2.0","id":9,"error":{"code":1,"message":"m"}})",
       })
    f.dispatcher.dispatch_text(body);
  EXPECT_TRUE(f.sent.empty());
  // The three "note" bodies all reach the handler, though two of them make it throw; without an
  // id, that failure is not reported to the sender.
  EXPECT_EQ(f.notified, 3);
}

TEST(Dispatcher, GateRefusesRequestsAndDropsNotifications) {
  Fixture f;
  f.dispatcher.set_gate([](const std::string& method) {
    if (method != "echo") throw lsp::RequestError(-32002, "not yet");
  });
  f.dispatcher.dispatch_text(R"({"jsonrpc":"2.0","method":"note","params":{"x":1}})");
  // These params would satisfy the handler, so the error can only come from the gate.
  f.dispatcher.dispatch_text(R"({"jsonrpc":"2.0","id":1,"method":"needs/x","params":{"x":1}})");
  f.dispatcher.dispatch_text(R"({"jsonrpc":"2.0","id":2,"method":"echo"})");
  EXPECT_EQ(f.notified, 0);
  // One reply for each request, in the order sent; the notification held back by the gate leaves
  // no trace.
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[0], json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"not yet"}})"));
  EXPECT_EQ(f.sent[1], json::parse(R"({"jsonrpc":"2.0","id":2,"result":null})"));
}

}  // namespace
}  // namespace dispatcher_test
