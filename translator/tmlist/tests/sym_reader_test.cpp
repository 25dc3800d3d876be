/*
 * Builds symbol reports as text, whole or with one defect, and checks what read_symbol_report
 * makes of them. Sound reports must give back each field and no fault; damaged ones must give the
 * expected first fault, with its offset counted from the start of the file. The row helper lays
 * out the columns, and the sample rows made with it are shared by both groups, so a change to a
 * sample moves the offsets expected further down.
 */
#include "sym_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A row in the report's format "%-2s %-20s %-20s %c %5d %-20s\n".
std::string row(const char* target, const char* name, const char* scope, char kind, int line,
                const char* value) {
  // The widths in the format are minimums, so long fields make a longer row; the longest one here,
  // with a value of 41 characters, is well below 256.
  char text[256];
  std::snprintf(text, sizeof text, "%-2s %-20s %-20s %c %5d %-20s\n", target, name, scope, kind, line,
                value);
  return text;
}

const std::string kVariable = row("A0", "Count", "Main", 'V', 0, "\"\"");
const std::string kFast = row("B", "Fast", "Main", 'F', 0, "\"\"");
const std::string kNumber = row("00", "Limit", "Main", 'C', 0, "\"-5\"");
const std::string kString = row("00", "Title", "Main", 'S', 0, "\"a \r b\"");
const std::string kLabel = row("00", "Top", "Sub", 'L', -32766, "\"\"");
const std::string kProcedure = row("00", "Sub", "Sub", 'P', 18000, "\"\"");

TEST(SymbolReport, ReadsEveryKindBack) {
  std::string text =
      "6\n" + kVariable + kFast + kNumber + kString + kLabel + kProcedure;
  SymbolReport r = read_symbol_report(text);
  // The message after << is evaluated only when the check fails, so faults[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(r.faults.empty()) << r.faults[0].text;
  ASSERT_EQ(r.rows.size(), 6u);
  EXPECT_EQ(r.rows[0].offset, 2u);
  // The target keeps the blank that pads it to two characters, whereas the description below drops
  // it.
  EXPECT_EQ(r.rows[1].target, "B ");
  EXPECT_EQ(r.rows[2].value, "\"-5\"");
  EXPECT_EQ(r.rows[3].value, "\"a \r b\"");
  EXPECT_EQ(r.rows[4].line, -32766);
  EXPECT_EQ(r.rows[5].scope, "Sub");
  EXPECT_EQ(describe_symbol(r.rows[1]), "' B = Fast in Main, fast variable");
  EXPECT_EQ(describe_symbol(r.rows[2]), "' -5 = Limit in Main, numeric constant");
}

// These are the longest name and value accepted, 29 and 40 characters with the quotes. The name
// overruns its 20 columns by 9, so the value starts at 64 instead of 55 and fixed column positions
// would misread the row.
TEST(SymbolReport, NamesAndValuesPastTheirColumnsPushTheRestRight) {
  std::string name(29, 'n'), value = "\"" + std::string(38, 'v') + "\"";
  std::string text = "1\n" + row("00", name.c_str(), "Main", 'S', 0, value.c_str());
  SymbolReport r = read_symbol_report(text);
  EXPECT_TRUE(r.faults.empty()) << r.faults[0].text;
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].name, name);
  EXPECT_EQ(r.rows[0].value, value);
}

TEST(SymbolReport, NoSymbolsIsTheCountZero) {
  EXPECT_TRUE(read_symbol_report("0\n").faults.empty());
}

struct BadReport {
  const char* name;
  std::string text;
  std::size_t offset;
  std::string fault;  // the first one
};

void PrintTo(const BadReport& c, std::ostream* os) { *os << c.name; }

// Works on its own copy, so the shared sample stays intact. The position counts from the start of
// the file and must lie inside the text.
std::string with_byte(std::string text, std::size_t at, char c) {
  text[at] = c;
  return text;
}

class SymbolReportFaults : public ::testing::TestWithParam<BadReport> {};

// Only the first fault is compared; one defect may lead to more after it.
TEST_P(SymbolReportFaults, AreFoundWithTheirOffset) {
  SymbolReport r = read_symbol_report(GetParam().text);
  ASSERT_FALSE(r.faults.empty());
  EXPECT_EQ(r.faults[0].offset, GetParam().offset);
  EXPECT_EQ(r.faults[0].text, GetParam().fault);
}

// Its fields start at 2 (generated name), 5 (name), 26 (scope), 47 (kind), 49 (line number) and 55
// (value), and the newline is at 75.
const std::string kOne = "1\n" + kVariable;  // the row at offset 2, 74 bytes

// A fault in form points at the byte where the form breaks: a name of 30 characters from offset 5
// fails at 5 + 29 = 34, and a value of 41 from 55 at 55 + 40 = 95. An unclosed value is reported
// at its opening quote, and fields that are well formed but do not fit the kind at the start of
// the row, 2. Missing rows are reported at the end of the text, 76 after one row, and so is a
// surplus one, at 76 + 74 = 150.
const SymbolReportFaults::ParamType kDamagedSymbolReportFaultsCases[] = {
    BadReport{"Empty", "", 0, "empty: the count line is missing"},
    BadReport{"CountWithoutNewline", "1", 1, "the file ends inside the count line"},
    BadReport{"CountOnly", "1\n", 2, "0 rows where the count line says 1"},
    BadReport{"CountNotANumber", "x\n", 0, "count line out of form"},
    BadReport{"CountWithLeadingZero", "01\n" + kVariable, 0, "count line out of form"},
    BadReport{"CountOverTheTable", "400\n", 0, "count line out of form"},
    BadReport{"CountWithBlank", "1 \n" + kVariable, 1, "count line out of form"},
    BadReport{"RowCutShort", kOne.substr(0, 40), 40, "row 1 cut short: no newline"},
    BadReport{"FewerRows", "2\n" + kVariable, 76, "1 rows where the count line says 2"},
    BadReport{"MoreRows", kOne + kVariable, 150, "2 rows where the count line says 1"},
    BadReport{"BlankLine", kOne + "\n", 76, "row 2: generated name out of form"},
    BadReport{"CrLfEnding", kOne.substr(0, 75) + "\r\n", 75, "row 1: value out of form"},
    BadReport{"TrailingBlank", kOne.substr(0, 75) + " \n", 75, "row 1: value out of form"},
    BadReport{"NoSeparator", with_byte(kOne, 4, 'x'), 4, "row 1: generated name out of form"},
    BadReport{"NameMissing", with_byte(kOne, 5, ' '), 5, "row 1: source name out of form"},
    BadReport{"NameNotAnIdentifier", with_byte(kOne, 6, '.'), 6, "row 1: source name out of form"},
    BadReport{"NameOver29", "1\n" + row("00", std::string(30, 'n').c_str(), "Main", 'C', 0, "\"1\""),
              34, "row 1: source name out of form"},
    BadReport{"PaddingShort", "1\n" + kVariable.substr(0, 23) + kVariable.substr(24), 25,
              "row 1: source name out of form"},
    BadReport{"ScopeMissing", with_byte(kOne, 26, ' '), 26, "row 1: scope out of form"},
    BadReport{"UnknownKind", with_byte(kOne, 47, 'X'), 47, "row 1: kind letter out of form"},
    BadReport{"LineNotANumber", with_byte(kOne, 53, 'o'), 53, "row 1: line number out of form"},
    BadReport{"LineLeftAligned", with_byte(with_byte(kOne, 49, '0'), 53, ' '), 49,
              "row 1: line number out of form"},
    BadReport{"LineLeadingZero", with_byte(kOne, 52, '0'), 52, "row 1: line number out of form"},
    BadReport{"LineMinusZero", "1\n" + row("00", "L", "Main", 'L', 0, "\"\"").replace(50, 2, "-0"),
              52, "row 1: line number out of form"},
    BadReport{"LineOver16Bits", "1\n" + row("00", "L", "Main", 'L', 32768, "\"\""), 49,
              "row 1: line number out of form"},
    BadReport{"ValueUnquoted", with_byte(kOne, 55, 'x'), 55, "row 1: value out of form"},
    BadReport{"ValueUnclosed", with_byte(kOne, 56, ' '), 55, "row 1: value out of form"},
    BadReport{"ValueOver40", "1\n" + row("00", "S", "Main", 'S', 0, ("\"" + std::string(39, 'v') + "\"").c_str()),
              95, "row 1: value out of form"},
    BadReport{"VariableWithoutItsName", "1\n" + row("00", "V", "Main", 'V', 0, "\"\""), 2,
              "row 1: generated name does not fit the kind"},
    BadReport{"FastVariableOfTwoCharacters", "1\n" + row("A0", "F", "Main", 'F', 0, "\"\""), 2,
              "row 1: generated name does not fit the kind"},
    BadReport{"ConstantWithAName", "1\n" + row("A0", "K", "Main", 'C', 0, "\"1\""), 2,
              "row 1: generated name does not fit the kind"},
    BadReport{"VariableWithALine", "1\n" + row("A0", "V", "Main", 'V', 10, "\"\""), 2,
              "row 1: line number given for a kind without one"},
    BadReport{"LabelWithAValue", "1\n" + row("00", "L", "Main", 'L', 10, "\"1\""), 2,
              "row 1: value given for a kind without one"}
};
INSTANTIATE_TEST_SUITE_P(
    Damaged, SymbolReportFaults, ::testing::ValuesIn(kDamagedSymbolReportFaultsCases),
    [](const ::testing::TestParamInfo<BadReport>& info) { return std::string(info.param.name); });

}  // namespace
