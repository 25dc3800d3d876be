// The requests that help write a source: completion, semantic tokens,
// folding ranges and code actions, read from the analysis the last change
// left and kaldo's own lexer.
#pragma once

#include "kaldo_analyzer.h"
#include "server.h"

namespace lsp {

// Registers the four on the server and advertises them.
void register_editing_features(Server& server, KaldoAnalyzer& analyzer);

}  // namespace lsp
