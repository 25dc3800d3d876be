/*
 * Checks the bytes of the two program files: numbered records followed by a trailer. The genco_
 * functions append to t.obj_buf at t.obj_point, finish_record closes the record, and put_line
 * writes it to the first file, or to the second once xpage_flg is set, while file_loc counts the
 * bytes. tail and tail2 then write the trailer of the first and the second file from the same
 * buffer, so what earlier records left there can show up in it.
 */
#include "program_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "case_names.h"
#include "program_form.h"
#include "state.h"
#include "test_support.h"

namespace {

using kaldo_test::bytes_of;
using kaldo_test::FakeConsole;
using kaldo_test::TempDir;
using Bytes = std::vector<unsigned char>;


// A state record whose program files are real files in a fresh folder.
struct Writer {
  FakeConsole screen;
  TempDir dir;
  Translator t{screen};
  Writer() {
    t.obj_fp = OutStream::create((dir.path / "P.TMA").string(), false);
    t.obj_fp2 = OutStream::create((dir.path / "P.TMX").string(), false);
    // Byte 0 of the buffer is kept for the record length, so appending starts at 1.
    t.obj_point = 1;
  }
  // Closes both program files and returns their bytes.
  Bytes first() {
    t.obj_fp.reset();
    return bytes_of(dir.read("P.TMA"));
  }
  Bytes second() {
    t.obj_fp2.reset();
    return bytes_of(dir.read("P.TMX"));
  }
  // obj_point is the next free position, which makes it the end of the range.
  Bytes built() const { return Bytes(t.obj_buf + 1, t.obj_buf + t.obj_point); }
  // A record as the line compiler builds it: line number, token bytes, end.
  void record(uint16_t line, const Bytes& tokens) {
    t.obj_point = 1;
    genco_i(t, line);
    // The line number just appended counts as 2 bytes. The count is set outright because it still
    // holds the value of the record before.
    t.obj_cc = 2;
    for (unsigned char b : tokens) genco_c(t, b);
    finish_record(t);
    put_line(t);
  }
};

// The local time is read in UTC, so that a fixed calendar time has a known text.
struct UtcZone {
  std::string saved;
  // Tells a TZ that was set to an empty text from one that was not set at all, so that the
  // destructor can restore either state.
  bool had = false;
  UtcZone() {
    if (const char* tz = std::getenv("TZ")) {
      // Copied, because the setenv call below may invalidate the pointer that getenv returned.
      saved = tz;
      had = true;
    }
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  // The environment belongs to the whole process, so the old zone is put back for later tests;
  // tzset makes the C library read it again.
  ~UtcZone() {
    if (had)
      ::setenv("TZ", saved.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
};

TEST(RecordAppend, WordsGoLowByteFirst) {
  Writer w;
  genco_i(w.t, 0x1234);
  // 18000 is 0x4650, hence 0x50 before 0x46.
  genco_i(w.t, 18000);
  EXPECT_EQ(w.built(), (Bytes{0x34, 0x12, 0x50, 0x46}));
  EXPECT_EQ(w.t.obj_cc, 4);
}

struct DecimalCase {
  int16_t value;
  const char* text;
};

// Without this operator googletest would print a failing case as raw bytes.
std::ostream& operator<<(std::ostream& os, const DecimalCase& c) { return os << c.value; }

class RecordDecimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(RecordDecimal, AppendsSignedDecimalDigits) {
  Writer w;
  genco_a(w.t, GetParam().value);
  EXPECT_EQ(w.built(), bytes_of(GetParam().text));
  // The sign counts as a byte too: -32768 adds 6.
  EXPECT_EQ(w.t.obj_cc, static_cast<int16_t>(std::string(GetParam().text).size()));
}

// -32768 is the edge case: its magnitude, 32768, does not fit in an int16_t.
const RecordDecimal::ParamType kValuesRecordDecimalCases[] = {
    DecimalCase{0, "0"}, DecimalCase{10, "10"},
                          DecimalCase{18000, "18000"}, DecimalCase{32767, "32767"},
                          DecimalCase{-5, "-5"}, DecimalCase{-32768, "-32768"}
};
INSTANTIATE_TEST_SUITE_P(Values, RecordDecimal, ::testing::ValuesIn(kValuesRecordDecimalCases),
                         [](const ::testing::TestParamInfo<DecimalCase>& info) {
                           // googletest wants case names of letters, digits and underscores, which
                           // a minus sign would break.
                           return kaldo_test::spelled(info.param.text);
                         });

struct StringCase {
  const char* token;
  const char* bytes;
};

std::ostream& operator<<(std::ostream& os, const StringCase& c) {
  return os << ::testing::PrintToString(std::string(c.token));
}

class RecordString : public ::testing::TestWithParam<StringCase> {};

TEST_P(RecordString, AppendsTheTextBetweenTheQuotes) {
  Writer w;
  genco_s(w.t, GetParam().token);
  EXPECT_EQ(w.built(), bytes_of(GetParam().bytes));
}

// The quotes are delimiters and are not stored. Without a closing quote the text runs to the end
// of the token, and an empty token adds nothing.
const RecordString::ParamType kTokensRecordStringCases[] = {
    StringCase{"\"AB\"", "AB"}, StringCase{"\"\"", ""},
                         StringCase{"\"A B;C\"", "A B;C"},
                         StringCase{"\"OPEN", "OPEN"},  // no closing quote
                         StringCase{"", ""}
};
INSTANTIATE_TEST_SUITE_P(Tokens, RecordString, ::testing::ValuesIn(kTokensRecordStringCases),
                         [](const ::testing::TestParamInfo<StringCase>& info) {
                           return kaldo_test::spelled(info.param.token);
                         });

TEST(Records, GoToTheFirstFileUntilPageThenToTheSecond) {
  Writer w;
  w.record(10, {0x80});
  w.t.xpage_flg = 1;
  w.record(18000, {'A', '0'});
  // The first byte is the length of the whole record, itself and the final 0x0D included: 1 + 2 +
  // 1 + 1 = 5. The line number follows, low byte first.
  EXPECT_EQ(w.first(), (Bytes{0x05, 0x0A, 0x00, 0x80, 0x0D}));
  EXPECT_EQ(w.second(), (Bytes{0x06, 0x50, 0x46, 'A', '0', 0x0D}));
  // One counter runs across both files: 5 + 6 = 11.
  EXPECT_EQ(w.t.file_loc, 11);
}

TEST(Records, ShortestRecordHoldsOnlyTheLineNumber) {
  Writer w;
  w.record(20, {});
  EXPECT_EQ(w.first(), (Bytes{0x04, 0x14, 0x00, 0x0D}));
}

TEST(Records, FileLocationWrapsAt65536) {
  Writer w;
  w.t.file_loc = 65530;
  w.record(10, {1, 2, 3, 4, 5, 6});
  // The record takes 6 + 4 = 10 bytes, and 65530 + 10 - 65536 = 4.
  EXPECT_EQ(w.t.file_loc, 4);
}

TEST(Records, MissingProgramFileReceivesNothingAndRunGoesOn) {
  Writer w;
  w.t.obj_fp.reset();
  w.record(10, {0x80});
  tail(w.t);
  // The location moves on by the 5 bytes of the record even with no file open, and the trailer
  // does not add to it.
  EXPECT_EQ(w.t.file_loc, 5);
}

TEST(RecordLimit, HoldsExactly123TokenBytes) {
  Writer w;
  w.record(10, Bytes(123, '1'));
  Bytes file = w.first();
  // 123 token bytes plus length byte, line number and CR: 123 + 1 + 2 + 1 = 127.
  ASSERT_EQ(file.size(), 127u);
  EXPECT_EQ(file[0], 127);
  EXPECT_EQ(file[126], 0x0D);
  EXPECT_FALSE(w.t.obj_overflow);
}

TEST(RecordLimit, LongerLineIsCutTo127BytesEndingInCr) {
  Writer w;
  w.record(10, Bytes(200, '1'));
  EXPECT_TRUE(w.t.obj_overflow);
  // The flag outlives the cut record, so it is cleared by hand before the next one.
  w.t.obj_overflow = false;
  w.record(20, {0x80});
  Bytes file = w.first();
  ASSERT_EQ(file.size(), 127u + 5u);
  EXPECT_EQ(file[0], 127);
  EXPECT_EQ(Bytes(file.begin() + 3, file.begin() + 126), Bytes(123, '1'));
  EXPECT_EQ(file[126], 0x0D);
  EXPECT_EQ(Bytes(file.begin() + 127, file.end()), (Bytes{0x05, 0x14, 0x00, 0x80, 0x0D}));
  EXPECT_EQ(w.t.file_loc, 132);
}

TEST(RecordLimit, SixteenBitValueAtTheLimitIsCutNotWrittenPast) {
  Writer w;
  genco_i(w.t, 10);
  for (int i = 0; i < 122; ++i) genco_c(w.t, '1');
  // obj_point stands at 1 + 2 + 122 = 125. The low byte still fits there, the high byte is
  // dropped, and position 126 stays free for the closing CR.
  genco_i(w.t, 0x0505);
  EXPECT_TRUE(w.t.obj_overflow);
  EXPECT_EQ(w.t.obj_point, 126u);
}

TEST(Trailer, ThreeEqualBlocksWithTheTimeText) {
  UtcZone utc;
  Writer w;
  // A fixed clock makes the time text predictable; tail also keeps the value in ltime.
  w.t.clock = [] { return static_cast<std::time_t>(826016861); };  // 1996-03-05 09:07:41
  tail(w.t);
  Bytes file = w.first();
  ASSERT_EQ(file.size(), 390u);
  // One block is 1 + 10 + 26 + 50 + 43 = 130 bytes, and three of them make 390. The 26 bytes of
  // time text include its LF and NUL.
  Bytes block(file.begin(), file.begin() + 130);
  EXPECT_EQ(Bytes(file.begin() + 130, file.begin() + 260), block);
  EXPECT_EQ(Bytes(file.begin() + 260, file.end()), block);
  EXPECT_EQ(block[0], 0x01);
  EXPECT_EQ(Bytes(block.begin() + 1, block.begin() + 11), Bytes(10, 0xFF));
  std::string time_text(block.begin() + 11, block.begin() + 37);
  EXPECT_EQ(time_text, std::string("Tue Mar 05 09:07:41 1996\n\0", 26));
  EXPECT_EQ(Bytes(block.begin() + 37, block.begin() + 87), Bytes(50, 0xFF));
  // These 43 bytes are not filled by the trailer; they are zero because no record has used the
  // buffer yet.
  EXPECT_EQ(Bytes(block.begin() + 87, block.end()), Bytes(43, 0x00));
  EXPECT_EQ(w.t.ltime, 826016861);
  EXPECT_TRUE(w.second().empty());
}

TEST(Trailer, DayOfTheMonthHasTwoDigits) {
  UtcZone utc;
  Writer w;
  w.t.clock = [] { return static_cast<std::time_t>(1717974302); };  // 2024-06-09 23:05:02
  tail2(w.t);
  Bytes file = w.second();
  ASSERT_EQ(file.size(), 390u);
  // The day is padded with a zero, where asctime would put a space.
  EXPECT_EQ(std::string(file.begin() + 11, file.begin() + 36), "Sun Jun 09 23:05:02 2024\n");
  EXPECT_TRUE(w.first().empty());
}

TEST(Trailer, TailBytesKeepWhatEarlierRecordsLeftInTheBuffer) {
  Writer w;
  w.record(10, Bytes(100, 'X'));  // bytes 3 .. 102 of the buffer
  w.record(20, {0x80});           // a shorter record overwrites only its own bytes
  tail(w.t);
  Bytes file = w.first();
  Bytes block(file.end() - 130, file.end());
  // The trailer overwrites positions 0 to 86 only. Of the X bytes at 3 to 102 the last 16 survive,
  // followed at 103 by the CR of the first record.
  EXPECT_EQ(Bytes(block.begin() + 87, block.begin() + 103), Bytes(16, 'X'));
  EXPECT_EQ(block[103], 0x0D);
  EXPECT_EQ(Bytes(block.begin() + 105, block.end()), Bytes(25, 0x00));
}

}  // namespace
