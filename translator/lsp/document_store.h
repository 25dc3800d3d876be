// The documents the editor has open, as the source's bytes, with the
// version the editor gave each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "line_index.h"

namespace lsp {

class Document {
 public:
  Document(std::string uri, std::int64_t version, std::string text);

  const std::string& uri() const { return uri_; }
  // The file the URI names; nothing for a URI that is no file:// one.
  const std::optional<std::string>& path() const { return path_; }
  std::int64_t version() const { return version_; }
  const std::string& text() const { return text_; }
  const LineIndex& lines() const { return lines_; }

  void set_version(std::int64_t version) { version_ = version; }
  // Replaces bytes [begin, end) (clamped to the text) by bytes.
  void edit(std::size_t begin, std::size_t end, std::string_view bytes);
  void reset(std::string text);

 private:
  std::string uri_;
  std::optional<std::string> path_;
  std::int64_t version_;
  std::string text_;
  LineIndex lines_;
};

class DocumentStore {
 public:
  // Opens a document, replacing one already open under the URI.
  Document& open(const std::string& uri, std::int64_t version, std::string text);
  // Nothing when the URI is not open.
  Document* find(std::string_view uri);
  const Document* find(std::string_view uri) const;
  void close(std::string_view uri);
  const std::map<std::string, Document, std::less<>>& all() const { return documents_; }

 private:
  std::map<std::string, Document, std::less<>> documents_;
};

}  // namespace lsp
