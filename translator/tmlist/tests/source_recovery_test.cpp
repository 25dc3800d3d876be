// tmlist --source: the recovered source translates to the same program
// files, with and without the symbol report; what cannot come back is
// named with its offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen_program.h"
#include "round_trip.h"
#include "test_support.h"
#include "tmlist_run.h"

namespace {

using kaldo_test::run_kaldo;
using kaldo_test::TempDir;
namespace fs = std::filesystem;

using tmlist_test::expect_round_trip;
using tmlist_test::expect_same_program_again;
using tmlist_test::run_tmlist;
using tmlist_test::ToolRun;

// Every fixture and the example that translate without errors.
TEST(SourceRecovery, EveryCleanFixtureAndTheExampleComeBack) {
  const fs::path root(KALDO_SOURCE_DIR);
  int sources = 0;
  for (const fs::path& folder : {root / "examples", root / "tests/fixtures/golden", root / "tests/fixtures/decl",
                                root / "tests/fixtures/hostile"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".TME") continue;
      TempDir built;
      // The whole folder goes along because a source may need files beside it, as PUMP.TME does
      // with its two .TMC files. copy_file accepts regular files only, so a subfolder here would
      // make it throw.
      for (const auto& file : fs::directory_iterator(folder)) fs::copy_file(file.path(), built.path / file.path().filename());
      if (!built.exists("KALDO.OVL")) built.add_keywords();
      std::string base = entry.path().stem().string();
      // A source that kaldo rejects is passed over. The total checked at the end keeps a clean
      // source that starts to fail from dropping out unnoticed, so a new clean source in these
      // folders means raising it.
      if (run_kaldo(built, {base}).code != 0) continue;
      expect_round_trip(built, base, base);
      ++sources;
    }
  }
  EXPECT_EQ(sources, 12);  // the example, nine golden ones, DECLOK, HIGHBYTE
}

// The parameter goes to the generator and is shown as a divisor: 100 gives the test name OneIn100
// and the trace 1/100.
class BenchmarkProgram : public ::testing::TestWithParam<int> {};

TEST_P(BenchmarkProgram, ComesBack) {
  TempDir built;
  gen_program::write_to(gen_program::generate(GetParam()), built.path);
  ASSERT_EQ(run_kaldo(built, {"PROG"}).code, 0);
  expect_round_trip(built, "PROG", "1/" + std::to_string(GetParam()));
}

const BenchmarkProgram::ParamType kSizesBenchmarkProgramCases[] = {
    100, 10, 1
};
INSTANTIATE_TEST_SUITE_P(Sizes, BenchmarkProgram, ::testing::ValuesIn(kSizesBenchmarkProgramCases),
                         [](const auto& info) { return "OneIn" + std::to_string(info.param); });

// Bytes that only constants yield, names the scopes hide, a procedure
// prefix opening a line, raw bytes equal to keyword codes, a record whose
// keywords written out would pass the line limit, a lone CR (last on its
// line too), a record beginning with '&', variables declared in a
// procedure before CODE and in "Main" after a procedure, two second pages.
const char* const kHardKeywords =
    "PRINT 1 H80\nGOTO 1 H82\nGOSUB 1 H83\nIF 1 H89\nTHEN 1 H8A\nEND 1 H90\nUPLINE 2 HFE H81\n"
    "AVERYLONGKEYWORDNAMEFORTESTS 1 HA0\n";

std::string hard_source() {
  // 0xA0 is the code of the 28-letter keyword in kHardKeywords: 100 of them take 100 bytes in the
  // record, but 2800 letters if each is spelled out.
  std::string raw_keywords(100, '\xA0');
  return "' hard cases\n"
         "#DECLCONST\n"
         "Minus = \"-5\"\nOdd = \"a b#'\t\"\nOps = \"(*+/<=>\"\nGreeting $ \"CIAO\"\n"
         "#END\n"
         "#DECLFAST\nSpeed\n#END\n"
         "#DECLVAR\nCount Total\n#END\n"
         "#PROC Helper\n#DECLFAST\nInner\n#END\n#DECLVAR\nHelperVar\n#END\n#ENDPROC\n"
         "#CODE\n"
         "Count = Minus + Odd\n"
         "PRINT Ops; Greeting; \"CIAO\"; \"tab\there\"\n"
         "If Count >= 1 THEN GOTO Done\n"
         "Total = Count & Speed - > 3 &H12\n"
         "PRINT 1\r2; \xC3\xA9; 7\0\n"
         "PRINT 9\r \n"
         " & Speed < = 2\n" +
         std::string("UPLINE ") + raw_keywords + "\n"
         "#->Done\n"
         "GOTO Done\n"
         "GOSUB _Done\n"
         "#PROC P1\n#->Loop\nGOTO Loop\n#ENDPROC\n"
         "#DECLVAR\nLate\n#END\nLate = #procedure Helper HelperVar\n"
         "#PROC P2\n#DECLVAR\nCount\n#END\n#->Loop\nCount = 2 : GOTO Loop\n#ENDPROC\n"
         "#PAGE\nPRINT \"page two\"\n"
         "#PAGE\nPRINT \"page two again\"\n"
         "#procedure Helper Inner = 1\n"
         "#procedure P2 Count = 3\n"
         "End\n"
         "#END\n";
}

TEST(SourceRecovery, HardCasesComeBack) {
  TempDir built;
  built.write("KALDO.OVL", kHardKeywords);
  built.write("HARD.TME", hard_source());
  auto k = run_kaldo(built, {"HARD"});
  ASSERT_EQ(k.code, 0) << k.screen;
  expect_round_trip(built, "HARD", "hard cases");
}

// The translation leaves PUMP.SYM beside the program files, and the names come from there. Each
// expected piece starts and ends with a newline, so it matches whole lines and not the tail of a
// longer one.
TEST(SourceRecovery, GivesBackTheNamesOfTheReport) {
  TempDir built;
  built.add_keywords();
  for (const char* name : {"PUMP.TME", "PUMPDEFS.TMC", "DISPLAY.TMC"})
    fs::copy_file(fs::path(KALDO_SOURCE_DIR) / "examples" / name, built.path / name);
  ASSERT_EQ(run_kaldo(built, {"PUMP"}).code, 0);
  ToolRun r = run_tmlist(built, "--source PUMP");
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* line : {"\n#PROC ReadCard\n#DECLVAR\nSep Digits\n#END\n", "\n#->BadTrack\nResult = ErrBadTrack\n",
                           "\nGOSUB #procedure ResetPumps ResetPumps\n", "\nLitres = #procedure Deliver Delivered / Centilitres\n",
                           "\nCARDIN CardWait, Result\n", "\nWelcome $ \"     BENVENUTI\"\n", "\n#PAGE\n#PROC PrintReceipt\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Naming the .TMA file instead of the base name must still find the report and give the same
  // text.
  ToolRun bare = run_tmlist(built, "--source PUMP.TMA");
  EXPECT_EQ(bare.out, r.out);
}

TEST(SourceRecovery, WithoutTheReportJumpsBecomeLabels) {
  TempDir built;
  built.add_keywords();
  built.write("LOOP.TME", "#DECLVAR\nA B\n#END\n#DECLFAST\nK\n#END\n#CODE\n#->Top\nB = A + K\nGOTO Top\n"
                          "ON B GOSUB _Top, _There\nPRINT 10\n#->There\nRETURN\n#END\n");
  ASSERT_EQ(run_kaldo(built, {"LOOP"}).code, 0);
  fs::remove(built.path / "LOOP.SYM");
  ToolRun r = run_tmlist(built, "--source LOOP");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("#DECLFAST\nA\n#END\n#DECLVAR\nA0 A1\n#END\n#CODE\n#->L10\nA1 = A0 + A\nGOTO L10\n"
                       "ON A1 GOSUB _L10, _L50\nPRINT 10\n#->L50\nRETURN\n#END\n"),
            std::string::npos)
      << r.out;
}

// All 260 variable and 26 fast-variable names in use leave the symbol table
// room for 113 labels: the other jump targets stay numbers.
TEST(SourceRecovery, WithoutTheReportLabelsStopWhereTheTableIsFull) {
  std::string source = "#DECLFAST\n";
  for (int i = 0; i < 26; ++i) source += "F" + std::to_string(i) + "\n";
  source += "#END\n#DECLVAR\n";
  for (int i = 0; i < 260; ++i) source += "V" + std::to_string(i) + "\n";
  source += "#END\n#CODE\n";
  for (int i = 0; i < 300; ++i)
    source += "V" + std::to_string(i % 260) + " = F" + std::to_string(i % 26) + " : GOTO " +
              std::to_string(10 * (1 + i * 7 % 300)) + "\n";
  TempDir built;
  built.write("KALDO.OVL", "GOTO 1 H82\n");
  built.write("MANY.TME", source + "#END\n");
  ASSERT_EQ(run_kaldo(built, {"MANY"}).code, 0);
  // The comparison works on copies without the report. For the count of labels the report has to
  // be deleted here as well, or its names would be used.
  expect_same_program_again(built, "MANY", false, "300 jump targets");
  fs::remove(built.path / "MANY.SYM");
  ToolRun r = run_tmlist(built, "--source MANY");
  std::size_t labels = 0;
  for (std::size_t at = r.out.find("\n#->"); at != std::string::npos; at = r.out.find("\n#->", at + 1)) ++labels;
  EXPECT_EQ(labels, 113u);
}

// ---- What cannot come back ---------------------------------------------

const char* const kKeywords = "print 1 128\ngoto 1 130\nlocate 2 HFE 3\n";
// PROG.TMA: 0A 0A 00 41 30 F5 5F 05 00 0D (offset 0, line 10: A0=_5),
// 07 14 00 80 41 30 0D (offset 10, line 20), 07 1E 00 82 33 30 0D (offset
// 17, line 30: GOTO 30), the trailer at 24; PROG.TMX: one 9-byte record.
const char* const kSource = "#DECLVAR\nA\n#END\n#CODE\nA = _5\nprint A\n#->L\ngoto L\n#PAGE\nlocate _1\n#END\n";

// One way to damage PROG's files. The undamaged program has four records, three in PROG.TMA and
// one in PROG.TMX, so records_left is 3 where a record is lost and 4 where only the trailer or the
// report is affected. As apply is a plain function pointer, its lambdas cannot capture; what
// becomes part of the test name.
struct Loss {
  const char* what;
  const char* file;  // the file damaged
  void (*apply)(std::string& bytes);
  const char* message;  // a line of standard error
  int records_left;     // records the written source still yields, both files
};

class UnrecoverableRecords : public ::testing::TestWithParam<Loss> {};

// Here record is the offset of the record's length byte, not its index. The line number follows
// it, low byte first: 18010 is stored as 5A 46.
void set_line(std::string& f, std::size_t record, uint16_t line) {
  f[record + 1] = static_cast<char>(line & 0xFF);
  f[record + 2] = static_cast<char>(line >> 8);
}

// Steps from length byte to length byte until the trailer. A record has at least a length byte,
// two line bytes and a CR, so 0 and 1 cannot be lengths and can mark the end; stopping at 0 also
// keeps the loop moving.
int records_of(const std::string& file) {
  int n = 0;
  for (std::size_t pos = 0; pos < file.size() && file[pos] != '\x01' && file[pos] != '\0';
       pos += static_cast<unsigned char>(file[pos]))
    ++n;
  return n;
}

// A loss gives exit code 1, but the source is written all the same. That source must translate
// without errors under the same keywords, and its record count shows that one damaged record does
// not take its neighbours with it.
TEST_P(UnrecoverableRecords, AreNamedWithTheirOffset) {
  const Loss& loss = GetParam();
  TempDir built;
  built.write("KALDO.OVL", kKeywords);
  built.write("PROG.TME", kSource);
  ASSERT_EQ(run_kaldo(built, {"PROG"}).code, 0);
  // The damages below use fixed offsets, so the layout is confirmed first: GOTO 30 has to start at
  // 17.
  ASSERT_EQ(built.read("PROG.TMA").substr(17, 7), std::string("\x07\x1E\x00\x82\x33\x30\x0D", 7));
  std::string bytes = built.read(loss.file);
  loss.apply(bytes);
  built.write(loss.file, bytes);
  ToolRun r = run_tmlist(built, "--source PROG -o REC.TME");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(std::string(loss.message) + "\n"), std::string::npos) << r.err;
  TempDir again;
  again.write("KALDO.OVL", kKeywords);
  again.write("PROG.TME", built.read("REC.TME"));
  EXPECT_EQ(run_kaldo(again, {"PROG"}).code, 0) << built.read("REC.TME");
  EXPECT_EQ(records_of(again.read("PROG.TMA")) + records_of(again.read("PROG.TMX")), loss.records_left)
      << built.read("REC.TME");
}

const UnrecoverableRecords::ParamType kDamagedFilesUnrecoverableRecordsCases[] = {
    Loss{"NumberOffTheSteps", "PROG.TMA", [](std::string& f) { set_line(f, 10, 35); },
         "PROG.TMA: offset 10: record for line 35 left out of the source: line 35 where 20 was due: "
         "kaldo numbers no record so", 3},
    Loss{"NumberGap", "PROG.TMA", [](std::string& f) { set_line(f, 10, 30), set_line(f, 17, 40); },
         "PROG.TMA: offset 10: record for line 30 left out of the source: line 30 where 20 was due: "
         "kaldo numbers no record so", 3},
    Loss{"SecondPageNotFrom18000", "PROG.TMX", [](std::string& f) { set_line(f, 0, 18010); },
         "PROG.TMX: offset 0: record for line 18010 left out of the source: line 18010 where 18000 was due: "
         "kaldo numbers no record so", 3},
    Loss{"NoCR", "PROG.TMA", [](std::string& f) { f[9] = 'X'; },
         "PROG.TMA: offset 0: record for line 10 left out of the source: the record does not end in CR", 3},
    Loss{"LongerThan127", "PROG.TMA",
         [](std::string& f) { f = std::string("\xC8\x0A\x00", 3) + std::string(196, '1') + "\r" + f.substr(10); },
         "PROG.TMA: offset 0: record for line 10 left out of the source: a record of 200 bytes, longer than "
         "kaldo writes (127)", 3},
    Loss{"LineFeed", "PROG.TMA", [](std::string& f) { f[4] = '\n'; },
         "PROG.TMA: offset 0: record for line 10 left out of the source: byte 0x0A at offset 4, which no "
         "source text yields", 3},
    Loss{"EndOfTextByte", "PROG.TMA", [](std::string& f) { f[4] = '\x1A'; },
         "PROG.TMA: offset 0: record for line 10 left out of the source: byte 0x1A at offset 4, which no "
         "source text yields", 3},
    Loss{"LoneQuote", "PROG.TMA", [](std::string& f) { f[3] = '"'; },
         "PROG.TMA: offset 0: record for line 10 left out of the source: byte 0x22 at offset 3, which no "
         "source text yields", 3},
    Loss{"TrailerResidue", "PROG.TMA",
         [](std::string& f) {
           // All three 130-byte blocks get the same change, so it makes none of them differ from
           // the others. The first changed byte is at 24 + 100 = 124, the offset the message
           // gives.
           for (std::size_t b = 0; b < 3; ++b) f[24 + b * 130 + 100] = 1;
         },
         "PROG.TMA: offset 124: trailer byte 100 is not what the records left in the record buffer; a "
         "translation writes 0x00 there", 4},
    // Rows of 74 bytes ("%-2s %-20s %-20s %c %5d %-20s\n") after the count line "2\n".
    Loss{"LabelAtNoRecord", "PROG.SYM",
         [](std::string& f) { f.replace(f.find("   30 "), 6, "   35 "); },
         "PROG.SYM: offset 76: L (line 35) stands before no record: left out", 4},
    Loss{"GeneratedNameDiffers", "PROG.SYM", [](std::string& f) { f.replace(f.find("A0"), 2, "B5"); },
         "PROG.SYM: offset 2: A gets the name A0 where the report shows B5", 4}
};
INSTANTIATE_TEST_SUITE_P(
    DamagedFiles, UnrecoverableRecords, ::testing::ValuesIn(kDamagedFilesUnrecoverableRecordsCases),
    [](const auto& info) { return std::string(info.param.what); });

// Exit code 2 stands for a request not carried out, unlike the 1 for a source with losses. PROG is
// translated before the last three runs, so a missing program cannot be what fails them: there it
// is the output folder, --source together with -s, and -o without --source.
TEST(SourceRecovery, RefusesWhatItCannotReadOrWrite) {
  TempDir dir;
  dir.write("KALDO.OVL", kKeywords);
  EXPECT_EQ(run_tmlist(dir, "--source NONE").code, 2);
  dir.write("PROG.TME", kSource);
  ASSERT_EQ(run_kaldo(dir, {"PROG"}).code, 0);
  EXPECT_EQ(run_tmlist(dir, "--source PROG -o no/such/folder/X.TME").code, 2);
  EXPECT_EQ(run_tmlist(dir, "--source -s PROG").code, 2);
  EXPECT_EQ(run_tmlist(dir, "-o X.TME PROG").code, 2);
}

}  // namespace
