// What a hover shows of the diagnostics under the cursor: the error's
// number, its Italian text and the English explanation.
#pragma once

#include "json_rpc.h"
#include "line_index.h"

namespace lsp {

// The text for the published diagnostics whose range holds at (its end
// included), one after the other; empty when none does. *range becomes
// the first one's range.
std::string diagnostic_hover(const json& diagnostics, Position at, json* range);

}  // namespace lsp
