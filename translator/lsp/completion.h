// Completion: what may stand at the cursor, as kaldo would read it there.
// After '#' the directive names; after GOTO, GOSUB, THEN, ELSE and RESTORE
// the labels of the scope; after `#->` the jump targets of the scope no
// label declares yet; after '_' the names whose value a '_' takes
// (constants, labels, procedures); after `#procedure` the procedures, then
// the names of the procedure named; inside `#INCLUDE "` the files of the
// document's folder; elsewhere in a program line the keywords of the
// keyword file in use and the names the scope sees. Nothing in a comment,
// a string, a declaration block or a line a false #IF left out.
#pragma once

#include "kaldo_analyzer.h"
#include "server.h"

namespace lsp {

struct Completion {
  std::string label;  // Latin-1, as the source
  int kind = 0;       // CompletionItemKind
  std::string detail;  // UTF-8
  std::size_t begin = 0, end = 0;  // the bytes it replaces
};

// The completions at offset in doc.
std::vector<Completion> completions(const Document& doc, std::size_t offset, const Analysis* analysis);

// Registers the request on the server and advertises it.
void register_completion(Server& server, KaldoAnalyzer& analyzer);

}  // namespace lsp
