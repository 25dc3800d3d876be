// tremic-lsp: the TREMIC language server, speaking the Language Server
// Protocol on standard input and output.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "editing_features.h"
#include "kaldo_analyzer.h"
#include "language_features.h"
#include "serve.h"

#ifndef TREMIC_LSP_VERSION
// Must be a quoted string literal when defined by the build, since --version joins it to its
// neighbours at compile time.
#define TREMIC_LSP_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "usage: tremic-lsp [--stdio]\n"
    "       tremic-lsp --help | -h | --version\n"
    "\n"
    "The TREMIC language server: an editor starts it and speaks the Language\n"
    "Server Protocol with it on standard input and output (--stdio, which some\n"
    "clients add, changes nothing). Each open source is translated by kaldo's\n"
    "two passes in memory; nothing is written beside it. Exit code 0 after\n"
    "shutdown and exit, 1 when the input ends or exit comes without shutdown,\n"
    "2 for a bad command line.\n";

}  // namespace

// An option counts only as the sole argument: "--stdio --version" makes argc 3 and ends with the
// usage on stderr and code 2. Usage that was asked for goes to stdout with code 0.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("tremic-lsp " TREMIC_LSP_VERSION "\n", stdout);
    return 0;
  }
  if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--stdio") != 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a client gone is seen as the end of input
  // Declared before the server, so destroyed after it: the server and both sets of handlers are
  // given this one object.
  lsp::KaldoAnalyzer analyzer;
  lsp::Server server([](const lsp::json& m) { lsp::write_message(STDOUT_FILENO, m); }, analyzer);
  // Both registrations come before serve, so the handlers and what they advertise are in place
  // when the first message is read.
  lsp::register_language_features(server, analyzer);
  lsp::register_editing_features(server, analyzer);
  return lsp::serve(STDIN_FILENO, server);
}
