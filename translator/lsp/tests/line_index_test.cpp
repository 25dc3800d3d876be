#include "line_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace line_index_test {
namespace {

using lsp::LineIndex;
using lsp::Position;
using lsp::PositionEncoding;
constexpr PositionEncoding kUtf16 = PositionEncoding::kUtf16;
constexpr PositionEncoding kUtf8 = PositionEncoding::kUtf8;

struct Case {
  Position position;
  std::size_t offset;
};

void check(std::string_view text, PositionEncoding e, const std::vector<Case>& to_offset) {
  LineIndex lines(text);
  for (const Case& c : to_offset)
    EXPECT_EQ(lines.offset(text, c.position, e), c.offset)
        << c.position.line << ":" << c.position.character << " in " << lsp::encoding_name(e);
}

TEST(LineIndex, LinesEndInLfCrLfOrLoneCr) {
  const std::string text = "ab\r\ncd\nef\rgh";
  EXPECT_EQ(LineIndex(text).line_count(), 4u);
  check(text, kUtf16, {{{0, 0}, 0}, {{0, 2}, 2}, {{1, 0}, 4}, {{1, 1}, 5}, {{2, 0}, 7}, {{3, 0}, 10},
                       {{3, 2}, 12}});
  EXPECT_EQ(LineIndex("").line_count(), 1u);
  EXPECT_EQ(LineIndex("a\n").line_count(), 2u);
  EXPECT_EQ(LineIndex("\r\n\r\n").line_count(), 3u);
  EXPECT_EQ(LineIndex("\r\r\n\n").line_count(), 4u);
}

TEST(LineIndex, BeyondTheLineOrDocumentClamps) {
  const std::string text = "ab\r\ncd";
  check(text, kUtf16, {{{0, 3}, 2}, {{0, 999}, 2}, {{1, 5}, 6}, {{2, 0}, 6}, {{1u << 31, 1u << 31}, 6},
                       {{~0ull, ~0ull}, 6}});
  check("", kUtf8, {{{0, 0}, 0}, {{0, 4}, 0}, {{7, 0}, 0}});
  LineIndex lines(text);
  EXPECT_EQ(lines.position(text, 999, kUtf16), (Position{1, 2}));
  EXPECT_EQ(lines.position(text, 3, kUtf16), (Position{0, 2}));  // between CR and LF
  EXPECT_EQ(LineIndex().position("", 5, kUtf8), (Position{0, 0}));
}

// Latin-1 bytes above 0x7F are one UTF-16 unit and two UTF-8 bytes.
TEST(LineIndex, ColumnsCountUnitsOfTheEncoding) {
  const std::string text = "x\xE9y\n\xE0\xE0z";
  check(text, kUtf16, {{{0, 1}, 1}, {{0, 2}, 2}, {{0, 3}, 3}, {{1, 2}, 6}});
  check(text, kUtf8, {{{0, 1}, 1}, {{0, 3}, 2}, {{0, 4}, 3}, {{1, 4}, 6}, {{1, 5}, 7}});
  check(text, kUtf8, {{{0, 2}, 1}, {{1, 3}, 5}});  // inside a character: at its start
  LineIndex lines(text);
  EXPECT_EQ(lines.position(text, 2, kUtf16), (Position{0, 2}));
  EXPECT_EQ(lines.position(text, 2, kUtf8), (Position{0, 3}));
  EXPECT_EQ(lines.position(text, 6, kUtf16), (Position{1, 2}));
  EXPECT_EQ(lines.position(text, 6, kUtf8), (Position{1, 4}));
}

// A character beyond Latin-1 stored as '?' keeps the columns after it where
// the editor has them, in either encoding.
TEST(LineIndex, ColumnsAfterAReplacedCharacterAgree) {
  const std::string editor = "A\xF0\x9F\x98\x80" "B\xE2\x82\xAC" "C\xC3\xA9" "D";  // A 😀 B € C é D
  struct Column {
    PositionEncoding e;
    std::uint64_t b, c, d;  // the editor's columns of B, C and D
  };
  for (const Column& col : {Column{kUtf16, 3, 5, 7}, Column{kUtf8, 5, 9, 12}}) {
    std::string text = lsp::latin1_from_utf8(editor, col.e);
    LineIndex lines(text);
    EXPECT_EQ(text[lines.offset(text, {0, col.b}, col.e)], 'B');
    EXPECT_EQ(text[lines.offset(text, {0, col.c}, col.e)], 'C');
    EXPECT_EQ(text[lines.offset(text, {0, col.d}, col.e)], 'D');
    EXPECT_EQ(lines.position(text, text.size() - 1, col.e), (Position{0, col.d}));
  }
}

TEST(LineIndex, PositionOfEveryOffsetGoesBack) {
  const std::string text = std::string("a\xE9\r\n\0\r\rb\n", 9);
  LineIndex lines(text);
  for (PositionEncoding e : {kUtf16, kUtf8})
    for (std::size_t at = 0; at <= text.size(); ++at) {
      // Between CR and LF is the end of the line, before the CR.
      std::size_t back = lines.offset(text, lines.position(text, at, e), e);
      EXPECT_EQ(back, at == 3 ? 2u : at) << at;
    }
}

}  // namespace
}  // namespace line_index_test
