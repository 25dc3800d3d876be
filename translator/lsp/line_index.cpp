/*
 * Notes once where each line begins and answers both conversions from that sorted table. The text
 * is not kept, so a call must pass the same text the table was built from. Both directions stop at
 * line_end, so the bytes of a line break never count as columns.
 */
#include "line_index.h"

#include <algorithm>
#include <cstring>

namespace lsp {

LineIndex::LineIndex(std::string_view text) : starts_{0} {
  const char* data = text.data();
  const std::size_t size = text.size();
  if (size == 0) return;  // memchr is never given a null pointer
  starts_.reserve(size / 32 + 1);
  if (std::memchr(data, '\r', size) == nullptr) {  // LF only, the common case: one search per line
    for (const char* at = data; (at = static_cast<const char*>(std::memchr(at, '\n', size - (at - data))));)
      starts_.push_back(static_cast<std::size_t>(++at - data));
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    // Steps onto the LF of a CR LF so the pair makes one line: in "a\r\nb" i goes from 1 to 2 and
    // the start stored is 3.
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') starts_.push_back(i + 1);
  }
}

std::size_t LineIndex::line_end(std::string_view text, std::size_t i) const {
  if (i + 1 == starts_.size()) return text.size();
  std::size_t end = starts_[i + 1] - 1;
  if (text[end] == '\n' && end > starts_[i] && text[end - 1] == '\r') --end;
  return end;
}

std::size_t LineIndex::offset(std::string_view text, Position p, PositionEncoding e) const {
  if (p.line >= starts_.size()) return text.size();
  std::size_t at = starts_[p.line], end = line_end(text, p.line);
  for (std::uint64_t column = 0; at < end; ++at) {
    column += units(static_cast<unsigned char>(text[at]), e);
    // Stops before the byte that would pass the column: a byte worth two units, asked for at its
    // second, gives its own offset.
    if (column > p.character) break;
  }
  return at;
}

Position LineIndex::position(std::string_view text, std::size_t offset, PositionEncoding e) const {
  offset = std::min(offset, text.size());
  // The last start not beyond offset. starts_ begins with 0, so there is one even for offset 0.
  std::size_t line = std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin() - 1;
  std::size_t end = std::min(offset, line_end(text, line));
  Position p{line, 0};
  for (std::size_t at = starts_[line]; at < end; ++at)
    p.character += units(static_cast<unsigned char>(text[at]), e);
  return p;
}

}  // namespace lsp
