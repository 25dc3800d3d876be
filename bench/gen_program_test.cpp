// The generated largest program and its reduced sizes translate without
// errors into the expected records, numbered up to 17990 and 32760.
#include <gtest/gtest.h>

#include <string>

#include "gen_program.h"
#include "test_support.h"

namespace {

using kaldo_test::TempDir;

// last_line stays -1 when no record is read, which no expected line number can equal.
struct Records {
  int count = 0;
  int last_line = -1;
  std::size_t longest = 0;
};

// Walks the records up to the trailer, whose first byte is 0x01.
Records read_records(const std::string& file) {
  Records r;
  std::size_t pos = 0;
  while (pos < file.size() && file[pos] != '\x01') {
    // The cast keeps lengths above 127 from turning negative where char is signed. The length
    // counts its own byte, two line number bytes and the closing carriage return, so 4 is the
    // minimum and 0x01 cannot be mistaken for a record.
    std::size_t length = static_cast<unsigned char>(file[pos]);
    if (length < 4 || pos + length > file.size()) {
      ADD_FAILURE() << "bad record at " << pos;
      break;
    }
    EXPECT_EQ(file[pos + length - 1], '\r');
    // The low byte comes first: F8 7F reads as 32760.
    r.last_line = static_cast<unsigned char>(file[pos + 1]) | static_cast<unsigned char>(file[pos + 2]) << 8;
    r.longest = std::max(r.longest, length);
    ++r.count;
    pos += length;
  }
  // The 390 bytes include the 0x01 marker, since pos still stands on it.
  EXPECT_EQ(file.size() - pos, 390u) << "trailer";
  return r;
}

class GeneratedProgram : public ::testing::TestWithParam<int> {};

TEST_P(GeneratedProgram, TranslatesWithoutErrorsIntoTheExpectedRecords) {
  gen_program::Program p = gen_program::generate(GetParam());
  TempDir dir;
  gen_program::write_to(p, dir.path);
  kaldo_test::RunResult r = kaldo_test::run_kaldo(dir, {"PROG", "/l"});
  // Stops here on failure, as the output files are read next; the message shows the start of the
  // screen text.
  ASSERT_EQ(r.code, 0) << kaldo_test::after_header(r.screen).substr(0, 2000);
  EXPECT_NE(r.screen.find("Processo terminato - errori totali 0\n"), std::string::npos);

  Records first = read_records(dir.read("PROG.TMA"));
  Records second = read_records(dir.read("PROG.TMX"));
  EXPECT_EQ(first.count, p.expected.first_records);
  EXPECT_EQ(first.last_line, p.expected.last_first_line);
  EXPECT_EQ(second.count, p.expected.second_records);
  EXPECT_EQ(second.last_line, p.expected.last_second_line);
  EXPECT_LE(first.longest, 127u);
  EXPECT_LE(second.longest, 127u);

  std::string sym = dir.read("PROG.SYM");
  // The first line of the symbol file holds the number of entries.
  EXPECT_EQ(sym.substr(0, sym.find('\n')), std::to_string(p.expected.symbols));
}

const GeneratedProgram::ParamType kSizesGeneratedProgramCases[] = {
    1, 10, 100
};
INSTANTIATE_TEST_SUITE_P(Sizes, GeneratedProgram, ::testing::ValuesIn(kSizesGeneratedProgramCases),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives each size a readable, distinct test name, such as Largest or
                           // OneIn10.
                           return info.param == 1 ? std::string("Largest")
                                                  : "OneIn" + std::to_string(info.param);
                         });

// Checks the generator alone, against fixed numbers. The translation test takes its expectations
// from the same counts as the text, so it could still pass if a count were lowered.
TEST(GeneratedProgram, LargestHasFullTables) {
  gen_program::Program p = gen_program::generate(1);
  EXPECT_EQ(p.expected.symbols, 399);
  EXPECT_EQ(p.expected.keywords, 199);
  EXPECT_EQ(p.expected.last_first_line, 17990);
  EXPECT_EQ(p.expected.last_second_line, 32760);
}

}  // namespace
