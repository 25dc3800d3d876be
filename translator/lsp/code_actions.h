// Code actions for two of kaldo's errors: an undeclared name (error 11) is
// declared in the nearest #DECLVAR block of its scope (else of Main); a
// keyword spelled like a directive (IF, END: error 12) is written as the
// keyword file spells it, with only its first letter in capitals when that
// spelling is the directive's.
#pragma once

#include "kaldo_analyzer.h"
#include "server.h"

namespace lsp {

struct TextChange {
  std::size_t begin = 0, end = 0;
  std::string text;  // Latin-1
};

struct CodeAction {
  std::string title;  // UTF-8
  int diagnostic = 0;  // the index of the diagnostic it fixes among those asked about
  TextChange change;
};

// A diagnostic of the request, in bytes of the document.
struct ReportedError {
  int code = 0;
  std::size_t begin = 0, end = 0;
};

std::vector<CodeAction> code_actions(const Document& doc, const std::vector<ReportedError>& errors,
                                     const Analysis* analysis);

// Registers the request on the server and advertises it.
void register_code_actions(Server& server, KaldoAnalyzer& analyzer);

}  // namespace lsp
