/*
 * Passes one server and analyzer to each feature; both must outlive the handlers, since folding's
 * captures them by reference.
 */
#include "editing_features.h"

#include "code_actions.h"
#include "completion.h"
#include "folding.h"
#include "semantic_tokens.h"

namespace lsp {

void register_editing_features(Server& server, KaldoAnalyzer& analyzer) {
  register_completion(server, analyzer);
  register_semantic_tokens(server, analyzer);
  register_folding(server, analyzer);
  register_code_actions(server, analyzer);
}

}  // namespace lsp
