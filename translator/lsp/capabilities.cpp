/*
 * Settles the position encoding from the client's initialize parameters and builds the JSON object
 * that announces it together with incremental document sync.
 */
#include "capabilities.h"

namespace lsp {

namespace {

constexpr int kSyncIncremental = 2;  // TextDocumentSyncKind.Incremental

}  // namespace

PositionEncoding choose_encoding(const json& initialize_params) {
  const json* at = &initialize_params;
  for (const char* key : {"capabilities", "general", "positionEncodings"}) {
    // A level that is missing or no object counts as no offer, so the search stops at the default.
    if (!at->is_object() || !at->contains(key)) return PositionEncoding::kUtf16;
    at = &(*at)[key];
  }
  if (at->is_array())
    for (const json& name : *at)
      if (name == "utf-8") return PositionEncoding::kUtf8;
  return PositionEncoding::kUtf16;
}

json server_capabilities(PositionEncoding e) {
  return {
      {"positionEncoding", encoding_name(e)},
      {"textDocumentSync",
       {{"openClose", true}, {"change", kSyncIncremental}, {"save", {{"includeText", false}}}}},
  };
}

}  // namespace lsp
