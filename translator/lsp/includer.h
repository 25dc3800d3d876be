// The program an included file belongs to: the .TME of the file's folder
// that brings it in with #INCLUDE, so that a .TMC opened alone is read as
// that program reads it.
#pragma once

#include <optional>
#include <string>

#include "document_store.h"

namespace lsp {

struct Includer {
  std::string path;
  std::string uri;
  std::string text;  // its open buffer, else the file's bytes
};

// For a .TMC file: the first .TME of its folder, in name order, whose text
// holds an #INCLUDE that names the file (the name found as DOS finds it,
// over the open buffers and the disk); an open buffer counts before the
// file on disk. Nothing for any other file, or when no .TME includes it.
std::optional<Includer> includer_of(const std::string& path, const DocumentStore& open);

}  // namespace lsp
