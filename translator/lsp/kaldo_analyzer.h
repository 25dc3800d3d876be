// kaldo's own analysis of a document: both passes run in memory on the
// editor's text, the files it includes read from their buffers when open,
// with the keyword file found as kaldo finds it from the document's folder.
// What each run found is kept for the requests that read it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analyzer.h"
#include "occurrence_index.h"
#include "state.h"

namespace lsp {

// Where a symbol entry of the run was declared: its name in a file.
struct Declaration {
  int16_t entry = 0;
  std::string uri;
  std::size_t begin = 0, end = 0;
};

// What one run left: its state, and the files it read with their texts.
struct Analysis {
  std::unique_ptr<Translator> state;
  std::vector<Declaration> declarations;
  OccurrenceIndex occurrences;  // the declarations among them
  std::map<std::string, std::string, std::less<>> texts;  // URI: the text read
  // URI: the physical lines (0-based, first and last) false #IF blocks left out.
  std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> skipped;
  // URI: the scope each of those blocks stands in, in the same order.
  std::map<std::string, std::vector<std::string>> skipped_scopes;
};

struct Includer;

class KaldoAnalyzer : public Analyzer {
 public:
  std::vector<FileDiagnostics> analyse(const Document& doc, const DocumentStore& open) override;
  void forget(const std::string& uri) override { analyses_.erase(uri); }
  // The last analysis of a document, or null.
  const Analysis* analysis(const std::string& uri) const;

 private:
  std::optional<std::vector<FileDiagnostics>> analyse_within(const Document& doc, const Includer& includer,
                                                             const DocumentStore& open);
  // Both passes on the program at main (uri, text): its diagnostics in
  // out, the program's first; what the run left, unless its name was refused.
  std::optional<Analysis> run(const std::string& main, const std::string& uri, const std::string& text,
                              const DocumentStore& open, std::vector<FileDiagnostics>& out);

  std::map<std::string, Analysis> analyses_;
  std::size_t expected_occurrences_ = 0;  // how many the last run of the document found
};

// The English explanation shown under the Italian text of error er_cod;
// empty while there is none.
std::string explanation(int er_cod);

}  // namespace lsp
