/*
 * Keeps each open document's text together with a line index built from it; an edit or reset
 * rebuilds the index at once so that the two agree. The store holds documents by value under their
 * URI, so a pointer from find lasts until that URI is closed or opened again.
 */
#include "document_store.h"

#include <algorithm>

#include "uri.h"

namespace lsp {

Document::Document(std::string uri, std::int64_t version, std::string text)
    : uri_(std::move(uri)), path_(path_from_uri(uri_)), version_(version), text_(std::move(text)),
      lines_(text_) {}

void Document::edit(std::size_t begin, std::size_t end, std::string_view bytes) {
  // The end is clamped first, then begin to it: with 10 bytes of text, 12 to 20 becomes an
  // insertion at 10.
  end = std::min(end, text_.size());
  begin = std::min(begin, end);
  text_.replace(begin, end - begin, bytes);
  lines_ = LineIndex(text_);
}

void Document::reset(std::string text) {
  text_ = std::move(text);
  lines_ = LineIndex(text_);
}

Document& DocumentStore::open(const std::string& uri, std::int64_t version, std::string text) {
  // emplace would leave an existing entry as it is, so the old one goes first.
  documents_.erase(uri);
  return documents_.emplace(uri, Document(uri, version, std::move(text))).first->second;
}

Document* DocumentStore::find(std::string_view uri) {
  auto it = documents_.find(uri);
  return it == documents_.end() ? nullptr : &it->second;
}

const Document* DocumentStore::find(std::string_view uri) const {
  auto it = documents_.find(uri);
  return it == documents_.end() ? nullptr : &it->second;
}

void DocumentStore::close(std::string_view uri) {
  auto it = documents_.find(uri);
  if (it != documents_.end()) documents_.erase(it);
}

}  // namespace lsp
