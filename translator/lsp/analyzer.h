// What the server asks of the language's analysis: the diagnostics of a
// document, in byte offsets of its text. Positions and text encodings are
// the protocol side's business, never the analysis's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "document_store.h"

namespace lsp {

struct Diagnostic {
  std::size_t begin = 0, end = 0;  // byte offsets in the document's text
  int severity = 1;                // 1 error, 2 warning, 3 information, 4 hint
  int code = 0;
  std::string message;             // Latin-1, as the source
};

class Analyzer {
 public:
  virtual ~Analyzer() = default;
  // Analyses the latest text of doc; the other open documents are there to
  // be read in place of their files.
  virtual std::vector<Diagnostic> analyse(const Document& doc, const DocumentStore& open) = 0;
};

// No analysis yet: every document is clean.
class NoAnalysis : public Analyzer {
 public:
  std::vector<Diagnostic> analyse(const Document&, const DocumentStore&) override { return {}; }
};

}  // namespace lsp
