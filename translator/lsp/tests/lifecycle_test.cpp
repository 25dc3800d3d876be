// initialize, shutdown and exit, and what the server takes between them.
#include <gtest/gtest.h>

#include "session.h"

namespace lifecycle_test {
namespace {

using lsp_test::json;
using lsp_test::note;
using lsp_test::request;
using lsp_test::Session;

// A request as an editor sends it first (shortened).
constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":4242,)"
    R"("clientInfo":{"name":"Neovim","version":"0.7.2"},"rootUri":"file:///home/u/prog",)"
    R"("capabilities":{"general":{"positionEncodings":["utf-16"]},"textDocument":{"synchronization":)"
    R"({"didSave":true,"dynamicRegistration":false}}},"trace":"off","workspaceFolders":null}})";

// at() throws when the reply holds no error, so a result where an error was expected fails the
// test.
int error_code(const json& reply) { return reply.at("error").at("code").get<int>(); }

TEST(Lifecycle, InitializeAdvertisesTextSyncOnly) {
  Session s;
  s.send_text(kInitialize);
  std::vector<json> sent = s.take();
  ASSERT_EQ(sent.size(), 1u);
  // The whole reply is compared, so any further capability would fail here. A change value of 2 is
  // the protocol's incremental sync.
  EXPECT_EQ(sent[0], json::parse(R"({"jsonrpc":"2.0","id":1,"result":{
    "capabilities":{"positionEncoding":"utf-16",
                    "textDocumentSync":{"openClose":true,"change":2,"save":{"includeText":false}}},
    "serverInfo":{"name":"tremic-lsp"}}})"));
}

TEST(Lifecycle, PositionEncodingIsUtf8OnlyWhenOffered) {
  struct Case {
    json capabilities;
    std::string chosen;
  };
  // utf-8 is taken wherever it stands in the list, even after utf-32, but only in that exact
  // spelling, inside an array and under "general". Anything else, malformed values included, falls
  // back to utf-16, the protocol's default.
  const std::vector<Case> cases = {
      {json::object(), "utf-16"},
      {json::parse(R"({"general":{"positionEncodings":["utf-16"]}})"), "utf-16"},
      {json::parse(R"({"general":{"positionEncodings":["utf-32","utf-8","utf-16"]}})"), "utf-8"},
      {json::parse(R"({"general":{"positionEncodings":["utf-8"]}})"), "utf-8"},
      {json::parse(R"({"general":{"positionEncodings":["UTF-8"]}})"), "utf-16"},
      {json::parse(R"({"general":{"positionEncodings":"utf-8"}})"), "utf-16"},
      {json::parse(R"({"general":5})"), "utf-16"},
      {json::parse(R"({"textDocument":{"positionEncodings":["utf-8"]}})"), "utf-16"},
  };
  for (const Case& c : cases) {
    Session s;
    s.send(request(1, "initialize", {{"capabilities", c.capabilities}}));
    std::vector<json> sent = s.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["result"]["capabilities"]["positionEncoding"], c.chosen) << c.capabilities;
    // The encoding the server keeps must agree with the one it announced, or client and server
    // would count characters differently.
    EXPECT_EQ(lsp::encoding_name(s.server.encoding()), c.chosen);
  }
}

TEST(Lifecycle, NothingButInitializeBeforeIt) {
  Session s;
  s.send(request(1, "shutdown", nullptr));
  s.send(note("textDocument/didOpen",
              {{"textDocument", {{"uri", "file:///a.TME"}, {"languageId", "tremic"}, {"version", 1}, {"text", "x"}}}}));
  std::vector<json> sent = s.take();
  // Two messages went in but one reply comes out: the request is refused with -32002 (not
  // initialized), while the notification is dropped unanswered and opens no document.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(error_code(sent[0]), -32002);
  EXPECT_EQ(s.server.documents().find("file:///a.TME"), nullptr);
  s.send_text(kInitialize);
  // A second initialize is an invalid request; the first one's reply stands.
  s.send_text(kInitialize);
  sent = s.take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].contains("result"));
  EXPECT_EQ(error_code(sent[1]), -32600);
}

TEST(Lifecycle, ShutdownThenExitEndsWithZero) {
  Session s;
  s.start();
  s.send(request(2, "shutdown", nullptr));
  EXPECT_EQ(s.take(), std::vector<json>{json::parse(R"({"jsonrpc":"2.0","id":2,"result":null})")});
  // Shutdown is answered with a null result but sets no exit code; only the exit that follows
  // does.
  EXPECT_FALSE(s.server.exit_code().has_value());
  s.send(note("exit", nullptr));
  EXPECT_EQ(s.server.exit_code(), 0);
  EXPECT_TRUE(s.take().empty());
}

TEST(Lifecycle, ExitWithoutShutdownEndsWithOne) {
  // Exit is obeyed even before initialize, and gives 1 either way because no shutdown came first.
  for (bool initialized : {false, true}) {
    Session s;
    if (initialized) s.start();
    s.send_text(R"({"jsonrpc":"2.0","method":"exit"})");
    EXPECT_EQ(s.server.exit_code(), 1) << initialized;
  }
}

TEST(Lifecycle, RequestsAfterShutdownAreInvalid) {
  Session s;
  s.start();
  s.send(request(2, "shutdown"));
  s.take();
  // Known and unknown methods alike get -32600 here, so the shut-down state counts before the
  // method name: "no/such" does not give -32601.
  for (const char* method : {"shutdown", "initialize", "textDocument/hover", "no/such"}) {
    s.send(request(3, method));
    std::vector<json> sent = s.take();
    ASSERT_EQ(sent.size(), 1u) << method;
    EXPECT_EQ(sent[0]["id"], 3);
    EXPECT_EQ(error_code(sent[0]), -32600) << method;
  }
  s.send(note("textDocument/didOpen",
              {{"textDocument", {{"uri", "file:///a.TME"}, {"languageId", "tremic"}, {"version", 1}, {"text", "x"}}}}));
  EXPECT_EQ(s.server.documents().find("file:///a.TME"), nullptr);
  // The refused requests in between do not undo the shutdown, so the exit code is still 0.
  s.send(note("exit"));
  EXPECT_EQ(s.server.exit_code(), 0);
}

TEST(Lifecycle, MessagesAfterExitAreNotRead) {
  Session s;
  s.start();
  // Both messages arrive in one feed, so the shutdown is already at hand when exit is handled. It
  // must neither be answered nor turn the exit code from 1 to 0.
  s.feed(lsp::frame(R"({"jsonrpc":"2.0","method":"exit"})") +
         lsp::frame(request(5, "shutdown").dump()));
  EXPECT_EQ(s.server.exit_code(), 1);
  EXPECT_TRUE(s.take().empty());
}

TEST(Lifecycle, EndOfInputEndsTheServer) {
  Session s;
  s.start();
  // Input that ends without an exit message counts as one: 1 without a shutdown before it, 0 after
  // one.
  s.server.end_of_input();
  EXPECT_EQ(s.server.exit_code(), 1);
  Session t;
  t.start();
  t.send(request(2, "shutdown"));
  t.server.end_of_input();
  EXPECT_EQ(t.server.exit_code(), 0);
}

TEST(Lifecycle, MalformedInputNeverEndsTheServer) {
  Session s;
  s.start();
  s.feed("Content-Length: lots\r\n\r\n{}");
  s.send_text("{not json");
  s.send_text("[]");
  s.send_text(R"({"jsonrpc":"2.0","id":7,"method":"textDocument/unknown"})");
  s.send_text(R"({"jsonrpc":"2.0","method":"textDocument/unknown"})");
  s.send(request(8, "shutdown"));
  std::vector<json> sent = s.take();
  // Six inputs give five replies, since the unknown notification has no id to answer. In order:
  // the bad header and the broken JSON are parse errors, "[]" parses but is no valid request, the
  // unknown method is not found, and the shutdown still gets its reply.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,
    "message":"bad header: Content-Length is no number up to 67108864"}})"));
  EXPECT_EQ(error_code(sent[1]), -32700);
  EXPECT_EQ(error_code(sent[2]), -32600);
  EXPECT_EQ(error_code(sent[3]), -32601);
  EXPECT_EQ(sent[3]["id"], 7);
  EXPECT_EQ(sent[4]["id"], 8);
  // Shutdown alone leaves the server running, so none of the faults before it may have set an exit
  // code.
  EXPECT_FALSE(s.server.exit_code().has_value());
}

}  // namespace
}  // namespace lifecycle_test
