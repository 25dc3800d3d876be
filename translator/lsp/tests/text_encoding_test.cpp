/*
 * Checks the conversion between the client's UTF-8 and the Latin-1 bytes the server keeps, in both
 * directions and for both ways of counting columns. A character Latin-1 lacks becomes as many '?'
 * as it has columns, so later columns on the line still fit. A Latin-1 character becomes one byte
 * in either case, and units() tells how many columns that byte takes for the client. Text within
 * Latin-1 must survive the round trip unchanged.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text_encoding_test {
namespace {

using lsp::latin1_from_utf8;
using lsp::PositionEncoding;
using lsp::utf8_from_latin1;

TEST(TextEncoding, EditorTextBecomesLatin1Bytes) {
  // One input with its expected bytes for each way of counting. They differ just for well-formed
  // characters beyond U+00FF: the euro sign is one UTF-16 unit but three UTF-8 bytes.
  struct Case {
    std::string utf8;
    std::string in_utf16;  // the bytes when columns count UTF-16 units
    std::string in_utf8;   // the bytes when they count UTF-8 bytes
  };
  const std::vector<Case> cases = {
      {"PRINT \"A\"\r\n", "PRINT \"A\"\r\n", "PRINT \"A\"\r\n"},
      {std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xC3\xA9t\xC3\xA0", "\xE9t\xE0", "\xE9t\xE0"},           // é t à
      {"\xC2\x80\xC3\xBF", "\x80\xFF", "\x80\xFF"},               // U+0080, ÿ
      {"\xC4\x80", "?", "??"},                                     // U+0100: two UTF-8 bytes
      {"\xE2\x82\xAC", "?", "???"},                                // €
      {"x\xF0\x9F\x98\x80y", "x??y", "x????y"},                    // U+1F600: a surrogate pair
      // Bytes that are no well-formed UTF-8: one '?' each.
      {"\x80", "?", "?"},
      {"\xC0\xAF", "??", "??"},                                    // overlong '/'
      {"\xE0\x80\xAF", "???", "???"},                              // overlong '/'
      {"\xED\xA0\x80", "???", "???"},                              // a surrogate
      {"\xF4\x90\x80\x80", "????", "????"},                        // beyond U+10FFFF
      {"\xE2\x82", "??", "??"},                                    // cut short
      {"\xE2\x82z", "??z", "??z"},
      {"\xFF", "?", "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(latin1_from_utf8(c.utf8, PositionEncoding::kUtf16), c.in_utf16) << c.utf8;
    EXPECT_EQ(latin1_from_utf8(c.utf8, PositionEncoding::kUtf8), c.in_utf8) << c.utf8;
  }
}

TEST(TextEncoding, SourceBytesBecomeUtf8) {
  EXPECT_EQ(utf8_from_latin1("A=1\r\n"), "A=1\r\n");
  EXPECT_EQ(utf8_from_latin1("\xE9"), "\xC3\xA9");
  EXPECT_EQ(utf8_from_latin1("\x80"), "\xC2\x80");
  EXPECT_EQ(utf8_from_latin1("\xFF"), "\xC3\xBF");
  EXPECT_EQ(utf8_from_latin1(std::string(1, '\0')), std::string(1, '\0'));
}

TEST(TextEncoding, EveryByteGoesThereAndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string text = utf8_from_latin1(all);
  // The 128 ASCII bytes stay single and the 128 above them take two each, 384 in all.
  EXPECT_EQ(text.size(), 128u + 2 * 128u);
  EXPECT_EQ(latin1_from_utf8(text, PositionEncoding::kUtf16), all);
  EXPECT_EQ(latin1_from_utf8(text, PositionEncoding::kUtf8), all);
}

TEST(TextEncoding, UnitsOfAByte) {
  EXPECT_EQ(lsp::units('a', PositionEncoding::kUtf16), 1u);
  EXPECT_EQ(lsp::units(0xE9, PositionEncoding::kUtf16), 1u);
  EXPECT_EQ(lsp::units('a', PositionEncoding::kUtf8), 1u);
  // The same byte that is one column in UTF-16 is two in UTF-8, which is why columns cannot be
  // used directly as byte offsets.
  EXPECT_EQ(lsp::units(0x80, PositionEncoding::kUtf8), 2u);
  EXPECT_EQ(lsp::encoding_name(PositionEncoding::kUtf8), "utf-8");
  EXPECT_EQ(lsp::encoding_name(PositionEncoding::kUtf16), "utf-16");
}

}  // namespace
}  // namespace text_encoding_test
