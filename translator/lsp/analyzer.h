// What the server asks of the language's analysis: the diagnostics of a
// document and of the files it draws in, in byte offsets of their texts.
// Positions and text encodings are the protocol side's business, never
// the analysis's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "document_store.h"

namespace lsp {

// A place in a file the analysis read, with a word about it.
struct RelatedPlace {
  std::string uri;
  std::size_t begin = 0, end = 0;
  std::string message;  // Latin-1, as the source
};

struct Diagnostic {
  std::size_t begin = 0, end = 0;  // byte offsets in the file's text
  int severity = 1;                // 1 error, 2 warning, 3 information, 4 hint
  int code = 0;                    // 0: none
  std::string message;             // Latin-1, as the source
  std::vector<RelatedPlace> related;
};

// The diagnostics of one file, with the text their offsets count in (the
// open document's, or the file's as read from disk).
struct FileDiagnostics {
  std::string uri;
  std::string text;
  std::vector<Diagnostic> diagnostics;
};

class Analyzer {
 public:
  virtual ~Analyzer() = default;
  // Analyses the latest text of doc; the other open documents are there to
  // be read in place of their files. Gives doc's own diagnostics first,
  // then those of each other file it read.
  virtual std::vector<FileDiagnostics> analyse(const Document& doc, const DocumentStore& open) = 0;
  // The document is closed: what was kept of its analysis goes.
  virtual void forget(const std::string& /*uri*/) {}
};

// No analysis: every document is clean.
class NoAnalysis : public Analyzer {
 public:
  std::vector<FileDiagnostics> analyse(const Document& doc, const DocumentStore&) override {
    return {{doc.uri(), doc.text(), {}}};
  }
};

}  // namespace lsp
