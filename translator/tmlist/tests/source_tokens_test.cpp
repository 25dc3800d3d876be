// Record bytes back to a source line: the tokens chosen and the blanks
// between them, so that the lexer reads the same tokens again.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "source_tokens.h"

namespace {

// The order of the entries matters: print and Print are equal but for case and the first one wins,
// so 0x81 has no keyword to be written as and stays a raw byte.
KeywordTable keywords() {
  KeywordTable rw{};
  auto set = [&](int k, const char* id, int bytes, int cod1, int cod2 = 0) {
    rw[k].id = id;
    rw[k].bytes = static_cast<int16_t>(bytes);
    rw[k].cod1 = static_cast<int16_t>(cod1);
    rw[k].cod2 = static_cast<int16_t>(cod2);
  };
  set(1, "print", 1, 0x80);
  set(2, "IF", 1, 0x89);
  set(3, "locate", 2, 0xFE, 0x03);
  set(4, "Print", 1, 0x81);  // found never: "print" comes first
  set(5, "my$", 1, 0x82);    // read never: not a name
  return rw;
}

// Bytes that contain a NUL need the std::string constructor with a length, since a plain literal
// would end at the NUL.
struct Case {
  const char* name;
  std::string bytes;
  std::optional<std::string> line;  // nullopt: no source text yields the bytes
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SourceLine : public ::testing::TestWithParam<Case> {};

// The symbol set is empty, so no byte can turn into a name. Whether there is a result at all is
// compared first, and the text only where there is one.
TEST_P(SourceLine, ReadsAsTheSameTokens) {
  KeywordTable rw = keywords();
  KeywordCodes codes(rw);
  SymbolSet none(false);
  none.index();
  auto tokens = tokens_for(GetParam().bytes, codes, none, "Main");
  ASSERT_EQ(tokens.has_value(), GetParam().line.has_value());
  if (tokens) {
    EXPECT_EQ(join_tokens(*tokens, true), *GetParam().line);
  }
}

// Many blanks here keep tokens apart: without one, _5 and 7 would read as _57, and F4 F5 as the
// single operator <=, whose code is F0. Literals such as "\xCE" "12" are split because a hex
// escape would take in the digits.
const SourceLine::ParamType kBytesSourceLineCases[] = {
    Case{"Keyword", "\x80", "PRINT"},
    Case{"KeywordSpelledLikeADirective", "\x89", "If"},
    Case{"TwoByteKeyword", "\xFE\x03", "LOCATE"},
    Case{"LaterEqualKeywordIsNotFound", std::string("\x81", 1), "\x81"},
    Case{"CompileTimeNumber", std::string("\x5F\x05\x00", 3), "_5"},
    Case{"NumberBeforeADigit", std::string("\x5F\x05\x00" "7", 4), "_5 7"},
    Case{"DigitsStayTogether", "12.5", "12.5"},
    Case{"MinusThenGreater", "\xE5\xF6", "- >"},
    Case{"LessThenEquals", "\xF4\xF5", "< ="},
    Case{"TwoCharacterOperators", "\xF1\xF0\xEF", "<> <= >="},
    Case{"HexPrefixBeforeDigits", "\x80\xD7\xCE" "12", "PRINT &H12"},
    Case{"HexPrefixFirst", "\xD7\xCE" "12", " &H12"},
    Case{"AmpersandFirst", "&1", " & 1"},
    Case{"String", "\"A'B\"", "\"A'B\""},
    Case{"Parentheses", "\xE0" "1)", "(1)"},
    Case{"Separators", "1,2;3", "1, 2; 3"},
    Case{"CarriageReturnLast", "9\r", "9 \r "},
    Case{"HighByte", "\xA0", "\xA0"},
    Case{"LineFeed", "\n", std::nullopt},
    Case{"LoneQuote", "\"AB", std::nullopt},
    Case{"EndOfText", "\x1A", std::nullopt}
};
INSTANTIATE_TEST_SUITE_P(
    Bytes, SourceLine, ::testing::ValuesIn(kBytesSourceLineCases),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
