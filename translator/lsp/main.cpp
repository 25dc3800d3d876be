// tremic-lsp: the TREMIC language server, speaking the Language Server
// Protocol on standard input and output.
#include <unistd.h>

#include <csignal>

#include "editing_features.h"
#include "kaldo_analyzer.h"
#include "language_features.h"
#include "serve.h"

int main() {
  std::signal(SIGPIPE, SIG_IGN);  // a client gone is seen as the end of input
  lsp::KaldoAnalyzer analyzer;
  lsp::Server server([](const lsp::json& m) { lsp::write_message(STDOUT_FILENO, m); }, analyzer);
  lsp::register_language_features(server, analyzer);
  lsp::register_editing_features(server, analyzer);
  return lsp::serve(STDIN_FILENO, server);
}
