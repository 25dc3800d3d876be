// Text from the line on the screen: printable ASCII unchanged, the rest \xNN.
#include <gtest/gtest.h>

#include "printable.h"

namespace {

// The field also lists printable characters that must be escaped as well.
struct EscapeCase {
  const char* name;
  std::string text;
  std::string also;
  std::string shown;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, ShowsTheText) {
  EXPECT_EQ(escape_unprintable(GetParam().text, GetParam().also), GetParam().shown);
}

// The explicit length keeps the zero byte, which would otherwise end the text. High bytes must
// give two digits even where char is signed. Quote and backslash stay unchanged in the first case
// and are escaped in the last, where they are listed.
const EscapeTest::ParamType kTextsEscapeTestCases[] = {
    EscapeCase{"PrintableUnchanged", " 4999=25~\\\"", "", " 4999=25~\\\""},
    EscapeCase{"EscapeSequence", "\x1b[2J", "", "\\x1B[2J"},
    EscapeCase{"ControlsAndDelete", std::string("\r\a\0\x7f", 4), "", "\\x0D\\x07\\x00\\x7F"},
    EscapeCase{"HighBytes", "\x80\xff", "", "\\x80\\xFF"},
    EscapeCase{"ChosenPrintables", "a\"b\\", "\"\\", "a\\x22b\\x5C"}
};
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeTest, ::testing::ValuesIn(kTextsEscapeTestCases),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
