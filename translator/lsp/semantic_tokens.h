// Semantic tokens (full): every token kaldo reads, by what it is to kaldo,
// and the lines a false #IF left out marked inactive.
#pragma once

#include "kaldo_analyzer.h"
#include "server.h"

namespace lsp {

// The legend the server advertises: token types, then modifiers.
json semantic_tokens_legend();

// The "data" of textDocument/semanticTokens/full for text (the file at
// uri), its positions in e.
json semantic_tokens(const std::string& text, const std::string& uri, const Analysis* analysis,
                     PositionEncoding e);

// Registers the request on the server and advertises it.
void register_semantic_tokens(Server& server, KaldoAnalyzer& analyzer);

}  // namespace lsp
