// tremic-lsp's command line: --help and --version answer and end, --stdio
// (which some clients add) serves as no argument does, anything else is
// refused with exit code 2 before a byte of input is read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace command_line_test {
namespace {

struct Outcome {
  int code = -1;
  std::string out;
};

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kShutdownReply = framed(R"({"id":2,"jsonrpc":"2.0","result":null})");
const std::string kSession =
    framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"capabilities":{}}})") +
    framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") + framed(R"({"jsonrpc":"2.0","method":"exit"})");

// Runs the server with the arguments on the bytes of kSession, its
// standard error joined to its standard output.
Outcome run(const std::string& arguments) {
  char name[] = "/tmp/lsp_command_line_XXXXXX";
  int fd = ::mkstemp(name);
  Outcome r;
  if (fd < 0) return r;
  bool written = ::write(fd, kSession.data(), kSession.size()) == static_cast<ssize_t>(kSession.size());
  ::close(fd);
  std::string command = "timeout 10 " TREMIC_LSP_BIN " " + arguments + " <" + name + " 2>&1";
  std::FILE* p = written ? ::popen(command.c_str(), "r") : nullptr;
  if (p) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::unlink(name);
  return r;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
  Outcome version = run("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tremic-lsp " TREMIC_LSP_VERSION "\n");
  for (const char* help : {"--help", "-h"}) {
    Outcome r = run(help);
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "usage: tremic-lsp [--stdio]") << help;
  }
}

TEST(CommandLine, StdioServesAsNoArgumentDoes) {
  for (const char* arguments : {"", "--stdio"}) {
    Outcome r = run(arguments);
    EXPECT_EQ(r.code, 0) << arguments;
    EXPECT_TRUE(ends_with(r.out, kShutdownReply)) << arguments << ": " << r.out;
  }
}

TEST(CommandLine, AnythingElseIsRefused) {
  for (const char* arguments : {"--bogus", "PUMP.TME", "--stdio --stdio", "--version --help"}) {
    Outcome r = run(arguments);
    EXPECT_EQ(r.code, 2) << arguments;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "usage: tremic-lsp [--stdio]") << arguments;
  }
}

}  // namespace
}  // namespace command_line_test
