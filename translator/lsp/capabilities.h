// What the server offers the client, in one table, and the position
// encoding the two agree on.
#pragma once

#include "json_rpc.h"
#include "text_encoding.h"

namespace lsp {

// UTF-8 when the client's initialize parameters offer it, else the
// protocol's default UTF-16.
PositionEncoding choose_encoding(const json& initialize_params);

// The "capabilities" of the initialize result.
json server_capabilities(PositionEncoding e);

}  // namespace lsp
