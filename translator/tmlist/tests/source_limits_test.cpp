// tmlist --source at the limits of a record, of a text constant and of the
// trailer's record-buffer residue.
#include <gtest/gtest.h>

#include <string>

#include "program_check.h"
#include "round_trip.h"
#include "test_support.h"

namespace {

using kaldo_test::run_kaldo;
using kaldo_test::TempDir;

using tmlist_test::expect_round_trip;
using tmlist_test::expect_same_program_again;

const char* const kKeywords = "PRINT 1 H80\nGOTO 1 H82\n";
constexpr std::size_t kLongestString = 117;  // characters between a string's quotes

// A PRINT line whose record is `length` bytes long (20 to 127): the length
// byte, the line number, PRINT, a string and then ";" and digits, the CR.
std::string print_line_of_record(std::size_t length) {
  std::size_t tokens = length - 4;
  std::size_t text = tokens - 3 < kLongestString ? tokens - 3 : kLongestString;
  std::string line = "PRINT \"" + std::string(text, 'x') + "\"";
  std::size_t rest = tokens - 3 - text;
  if (rest > 0) line += ";" + std::string(rest - 1, '7');
  return line + "\n";
}

// The lengths of the records of a program file.
std::vector<std::size_t> record_lengths(const std::string& file) {
  std::vector<std::size_t> lengths;
  for (const ProgramRecord& r : read_program(file, 10).records) lengths.push_back(r.tokens.size() + 4);
  return lengths;
}

TEST(SourceLimits, ARecordOf127BytesComesBack) {
  TempDir built;
  built.write("KALDO.OVL", kKeywords);
  built.write("FULL.TME", "#DECLVAR\n#END\n#CODE\n" + print_line_of_record(127) + "PRINT 1\n#END\n");
  ASSERT_EQ(run_kaldo(built, {"FULL"}).code, 0);
  ASSERT_EQ(record_lengths(built.read("FULL.TMA")), (std::vector<std::size_t>{127, 6}));
  expect_round_trip(built, "FULL", "a record of 127 bytes");
}

// The trailer's bytes 87 to 129 hold what the last record left in the
// record buffer over the longer one before it, and the NUL after it: a
// translation of the recovered source leaves the same.
TEST(SourceLimits, ALastRecordOver86BytesLeavesTheResidueItShould) {
  for (std::size_t last = 87; last <= 127; ++last) {
    SCOPED_TRACE("last record of " + std::to_string(last) + " bytes");
    TempDir built;
    built.write("KALDO.OVL", kKeywords);
    built.write("TAIL.TME",
                "#DECLVAR\n#END\n#CODE\n" + print_line_of_record(127) + print_line_of_record(last) + "#END\n");
    ASSERT_EQ(run_kaldo(built, {"TAIL"}).code, 0);
    ASSERT_EQ(record_lengths(built.read("TAIL.TMA")), (std::vector<std::size_t>{127, last}));
    expect_round_trip(built, "TAIL", "");
  }
}

// Lower-case letters and blanks of constants that no name of the report
// stands for come back as constants of at most 38 characters each.
TEST(SourceLimits, MoreThan38RawBytesComeBackInPieces) {
  TempDir built;
  built.write("KALDO.OVL", kKeywords);
  built.write("RAW.TME",
              "#DECLCONST\nLow = \"abcdefghijklmnopqrst\"\nSpaced $ \"a b\"\n#END\n#DECLVAR\n#END\n#CODE\n"
              "PRINT Low Low\n"                      // 40 bytes
              "PRINT Low Low Low Low 1\n"            // 80 and a digit
              "PRINT Low Spaced; Low Low Low Low\n"  // a string between
              "#END\n");
  ASSERT_EQ(run_kaldo(built, {"RAW"}).code, 0);
  expect_round_trip(built, "RAW", "raw runs");
}

// Bytes "STAMP" that only constants give: a constant of that value would
// take the time of the translation instead.
TEST(SourceLimits, RawBytesSpellingStampAreNoStampConstant) {
  TempDir built;
  built.write("KALDO.OVL", kKeywords);
  built.write("STAMPED.TME",
              "#DECLCONST\nFront = \"STA\"\nBack = \"MP\"\n#END\n#DECLVAR\n#END\n#CODE\nPRINT Front Back\n#END\n");
  ASSERT_EQ(run_kaldo(built, {"STAMPED"}).code, 0);
  ASSERT_EQ(built.read("STAMPED.TMA").substr(0, 10), std::string("\x0A\x0A\x00\x80STAMP\x0D", 10));
  expect_same_program_again(built, "STAMPED", true, "STAMP");
}

}  // namespace
