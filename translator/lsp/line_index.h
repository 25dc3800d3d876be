// Where the lines of a document start, and the protocol's positions
// (line, column in units of the position encoding) turned into byte offsets
// and back. Lines end in LF, CR LF or a lone CR, as the protocol counts
// them; a position beyond its line or the document is taken at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text_encoding.h"

namespace lsp {

struct Position {
  std::uint64_t line = 0;
  std::uint64_t character = 0;
  bool operator==(const Position&) const = default;
};

class LineIndex {
 public:
  explicit LineIndex(std::string_view text = {});

  std::size_t line_count() const { return starts_.size(); }
  std::size_t offset(std::string_view text, Position p, PositionEncoding e) const;
  Position position(std::string_view text, std::size_t offset, PositionEncoding e) const;

 private:
  // Offset of the first byte past line i's text, before its line end.
  std::size_t line_end(std::string_view text, std::size_t i) const;

  std::vector<std::size_t> starts_;
};

}  // namespace lsp
