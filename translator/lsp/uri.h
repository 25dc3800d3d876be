// file:// URIs and the paths they name, with percent-encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lsp {

// The path of a file URI ("file:///a%20b" gives "/a b"; the host may be
// empty or localhost), or nothing for any other URI or a bad escape.
std::optional<std::string> path_from_uri(std::string_view uri);

// The file URI of an absolute path; every byte but the unreserved
// characters and '/' is escaped.
std::string uri_from_path(std::string_view path);

}  // namespace lsp
