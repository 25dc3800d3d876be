// The read loop on a pipe: input already there is read before any
// analysis, and the end of input ends the server.
#include "serve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "session.h"

namespace serve_test {
namespace {

using lsp_test::json;
using lsp_test::note;
using lsp_test::request;

// Room for all a test writes before the server reads any of it.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 1 << 20);
  }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void write(const json& message) { write(lsp::frame(message.dump())); }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    ::close(fds[1]);
    fds[1] = -1;
  }
};

// Asks the server to end from within its first analysis, so that the test
// sees which version that analysis had.
struct EndingAnalyzer : lsp_test::RecordingAnalyzer {
  Pipe* pipe = nullptr;
  std::vector<lsp::FileDiagnostics> analyse(const lsp::Document& doc, const lsp::DocumentStore& open) override {
    if (calls.empty()) {
      pipe->write(request(9, "shutdown"));
      pipe->write(note("exit"));
    }
    return RecordingAnalyzer::analyse(doc, open);
  }
};

json change(int version) {
  return note("textDocument/didChange",
              {{"textDocument", {{"uri", "file:///A.TME"}, {"version", version}}},
               {"contentChanges", {{{"text", "V" + std::to_string(version)}}}}});
}

json open(std::string text) {
  return note("textDocument/didOpen",
              {{"textDocument", {{"uri", "file:///A.TME"}, {"languageId", "tremic"}, {"version", 1}, {"text", text}}}});
}

// The opening fills the first read exactly; the changes come in the second,
// already waiting when the first is handled.
TEST(Serve, AnalysesOnlyWhenNoInputWaits) {
  Pipe pipe;
  EndingAnalyzer analyzer;
  analyzer.pipe = &pipe;
  std::vector<json> sent;
  lsp::Server server([&](const json& m) { sent.push_back(m); }, analyzer);
  std::string start = lsp::frame(request(1, "initialize", {{"capabilities", json::object()}}).dump()) +
                      lsp::frame(note("initialized").dump());
  std::string first;
  for (std::size_t n = lsp::kReadBytes - start.size(); first.size() != lsp::kReadBytes && n > 0; --n)
    first = start + lsp::frame(open(std::string(n, 'x')).dump());
  ASSERT_EQ(first.size(), lsp::kReadBytes);
  pipe.write(first);
  for (int v = 2; v <= 4; ++v) pipe.write(change(v));
  EXPECT_EQ(lsp::serve(pipe.fds[0], server), 0);
  ASSERT_EQ(analyzer.calls.size(), 1u);
  EXPECT_EQ(analyzer.calls[0].version, 4);
  EXPECT_EQ(analyzer.calls[0].text, "V4");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["params"]["version"], 4);
  EXPECT_EQ(sent[2]["id"], 9);
}

TEST(Serve, EndOfInputEndsIt) {
  for (bool shut_down : {false, true}) {
    Pipe pipe;
    lsp_test::RecordingAnalyzer analyzer;
    lsp::Server server([](const json&) {}, analyzer);
    pipe.write(request(1, "initialize"));
    if (shut_down) pipe.write(request(2, "shutdown"));
    pipe.close_writer();
    EXPECT_EQ(lsp::serve(pipe.fds[0], server), shut_down ? 0 : 1);
  }
}

TEST(Serve, WritesFramedMessages) {
  Pipe pipe;
  lsp::write_message(pipe.fds[1], json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", "\xC3\xA9"}});
  pipe.close_writer();
  char buffer[256];
  ssize_t n = ::read(pipe.fds[0], buffer, sizeof buffer);
  const std::string body = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":\"\xC3\xA9\"}";
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

}  // namespace
}  // namespace serve_test
