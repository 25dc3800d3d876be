// The requests answered from kaldo's analysis: hover, definition and
// declaration, document links of #INCLUDE, references and highlights,
// rename, the document's symbols. They read the analysis the last change
// left, never run one.
#pragma once

#include "kaldo_analyzer.h"
#include "server.h"

namespace lsp {

// Registers the handlers on the server and advertises them.
void register_language_features(Server& server, KaldoAnalyzer& analyzer);

}  // namespace lsp
