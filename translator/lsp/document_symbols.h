// The outline of a document: its procedures with the names declared in
// them, its labels, constants and variables, each with what kaldo made of it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "json_rpc.h"
#include "kaldo_analyzer.h"

struct tab2;

namespace lsp {

// What an entry becomes in the tokenized program: a variable's generated
// name, a constant's value, a label's or procedure's line number.
std::string generated_name(const tab2& e);

// The DocumentSymbol tree of the names declared in uri's text; range
// gives the protocol's range of two byte offsets in that text.
json document_symbols(const Analysis& a, const std::string& uri, const std::string& text,
                      const std::function<json(std::size_t, std::size_t)>& range);

}  // namespace lsp
