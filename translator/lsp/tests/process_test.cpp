// tremic-lsp as a process on pipes: how it ends, and that its standard
// output holds nothing but framed messages.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace process_test {
namespace {

using json = nlohmann::json;

// The length counts the bytes of the body alone, not the header or the blank line after it.
// messages() takes the same form apart again.
std::string framed(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// A request and a notification: only the request, with its id 1, gets an answer, so a run that
// starts with kInitialize has one message from it.
const std::string kInitialize =
    framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"capabilities":{}}})") +
    framed(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
const std::string kShutdown = framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
const std::string kExit = framed(R"({"jsonrpc":"2.0","method":"exit"})");

struct ServerRun {
  // Stays -1 when no pipe could be made. That value does not read as a normal exit, so exit_code
  // gives -1 for it too.
  int status = -1;
  std::string out;
};

// Runs the server with input on its standard input, then closes it (unless
// keep_open, where the server must end by itself). A server still running
// after 10 s is killed.
ServerRun run_server(const std::string& input, bool keep_open = false) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // The child must drop its own copy of in[1] as well. While it held that write end, its
    // standard input would never reach its end.
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    ::execl(TREMIC_LSP_BIN, TREMIC_LSP_BIN, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  (void)!::write(in[1], input.data(), input.size());
  if (!keep_open) ::close(in[1]);
  ServerRun r;
  char buffer[4096];
  pollfd p{out[0], POLLIN, 0};
  // The 10 s start anew with each piece of output. The loop ends when they pass in silence, or at
  // the end of the output, once the server has closed its side.
  while (::poll(&p, 1, 10000) > 0) {
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    r.out.append(buffer, n);
  }
  ::kill(pid, SIGKILL);  // gone already, unless it hangs
  ::waitpid(pid, &r.status, 0);
  ::close(out[0]);
  // Closed only after the wait, so with keep_open the server saw no end of input during its whole
  // run: what ended it was a message.
  if (keep_open) ::close(in[1]);
  return r;
}

// The bodies of the framed messages out holds; fails on anything else.
std::vector<json> messages(std::string_view out) {
  std::vector<json> list;
  while (!out.empty()) {
    std::size_t end = out.find("\r\n\r\n");
    if (out.substr(0, 16) != "Content-Length: " || end == std::string_view::npos) {
      ADD_FAILURE() << "not a frame: " << out.substr(0, 40);
      break;
    }
    // The number starts after the 16 characters of "Content-Length: ". With "Content-Length: 38"
    // end is 18, the digits are the 2 characters from 16 on, and the body starts at 22.
    std::size_t size = std::stoul(std::string(out.substr(16, end - 16)));
    list.push_back(json::parse(out.substr(end + 4, size)));
    out.remove_prefix(end + 4 + size);
  }
  return list;
}

// A server ended by a signal, as by the SIGKILL after a hang, gives -1, which equals neither of
// the codes 0 and 1 the tests expect.
int exit_code(const ServerRun& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

TEST(Process, ShutdownThenExitEndsWithZero) {
  ServerRun r = run_server(kInitialize + kShutdown + kExit, true);
  EXPECT_EQ(exit_code(r), 0);
  std::vector<json> sent = messages(r.out);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["id"], 1);
  EXPECT_EQ(sent[0]["result"]["capabilities"]["textDocumentSync"]["change"], 2);
  EXPECT_EQ(sent[1], json::parse(R"({"jsonrpc":"2.0","id":2,"result":null})"));
}

TEST(Process, ExitWithoutShutdownEndsWithOne) {
  EXPECT_EQ(exit_code(run_server(kInitialize + kExit, true)), 1);
  EXPECT_EQ(exit_code(run_server(kExit, true)), 1);
}

// With the input closed, the code still depends on whether shutdown came before. The last input
// announces 50 bytes and holds one, so it ends inside a message.
TEST(Process, EndOfInputEndsIt) {
  EXPECT_EQ(exit_code(run_server(kInitialize)), 1);
  EXPECT_EQ(exit_code(run_server(kInitialize + kShutdown)), 0);
  EXPECT_EQ(exit_code(run_server("")), 1);
  EXPECT_EQ(exit_code(run_server("Content-Length: 50\r\n\r\n{")), 1);
}

TEST(Process, MalformedInputIsAnsweredAndSurvived) {
  std::string input = kInitialize + "Content-Length: x\r\n\r\n{}" + framed("{oops") + framed("[]") +
                      framed(R"({"jsonrpc":"2.0","id":3,"method":"no/such"})") +
                      framed(R"({"jsonrpc":"2.0","method":"no/such"})") + framed(std::string(1, '\0')) +
                      kShutdown + kExit;
  ServerRun r = run_server(input, true);
  EXPECT_EQ(exit_code(r), 0);
  std::vector<json> sent = messages(r.out);
  std::vector<int> codes;
  for (const json& m : sent) codes.push_back(m.contains("error") ? m["error"]["code"].get<int>() : 0);
  // In the order of the input: initialize, the length that is no number, "{oops", the empty array,
  // the unknown request, the NUL byte, shutdown. The three notifications (initialized, the unknown
  // method without an id, exit) add nothing, so ten inputs give seven answers.
  EXPECT_EQ(codes, (std::vector<int>{0, -32700, -32700, -32600, -32601, -32700, 0}));
}

}  // namespace
}  // namespace process_test
