// The sources of an analysis: a file open in the editor from its buffer,
// any other from the disk, names looked up as DOS looks them up over both
// (the exact name, then the one name of its folder that differs only in
// letter case). Each file read is kept, with the text it gave.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document_store.h"
#include "library_io.h"

namespace lsp {

class OpenSources : public SourceFiles {
 public:
  explicit OpenSources(const DocumentStore& open) : open_(open) {}

  struct File {
    std::string path;  // as found
    std::string uri;
    std::string text;  // the bytes as read, before the text-mode reading
    // Offset of each line's start as kaldo counts lines (at LF); made on demand.
    std::vector<std::size_t> starts;
    std::size_t offset(std::size_t line, std::size_t column);  // 1-based; clamped to the line
    std::size_t line_end(std::size_t offset) const;
  };

  std::unique_ptr<InStream> open(const std::string& path, std::string* why) override;

  // The file a run path gave, or null when it was never opened.
  File* find(const std::string& requested);
  // Called with each run path just opened.
  std::function<void(const std::string& requested)> on_open;

 private:
  std::unique_ptr<File> read(const std::string& path, std::string* why) const;

  const DocumentStore& open_;
  std::map<std::string, std::unique_ptr<File>> files_;  // by run path
};

}  // namespace lsp
