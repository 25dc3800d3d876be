#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "detokenizer.h"
#include "program_check.h"
#include "test_support.h"

namespace {

using kaldo_test::read_file;
using kaldo_test::run_kaldo;
using kaldo_test::TempDir;
namespace fs = std::filesystem;

struct ToolRun {
  int code = -1;
  std::string out, err;
};

ToolRun run_tmlist(const TempDir& dir, const std::string& args) {
  std::string cmd = "cd '" + dir.path.string() + "' && '" TMLIST_BIN "' " + args +
                    " > tm.out 2> tm.err < /dev/null";
  int status = std::system(cmd.c_str());
  ToolRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = dir.read("tm.out");
  r.err = dir.read("tm.err");
  return r;
}

const char* const kKeywords = "print 1 128\ngoto 1 130\nlocate 2 HFE 3\n";
const char* const kSource =
    "#DECLVAR\nA\n#END\n#CODE\nA = _5\nprint A\n#PAGE\nlocate _1\n#END\n";

// A good pair of files: PROG.TMA holds the records
//   0A 0A 00 41 30 F5 5F 05 00 0D   (offset 0, line 10: A0=_5)
//   07 14 00 80 41 30 0D            (offset 10, line 20: PRINT A0)
// and its trailer at offset 17; PROG.TMX one 9-byte record at 18000 and a trailer.
struct GoodProgram {
  TempDir dir;
  GoodProgram() {
    dir.write("KALDO.OVL", kKeywords);
    dir.write("prog.tme", kSource);
    EXPECT_EQ(run_kaldo(dir, {"PROG", "/l"}).code, 0);
  }
};

TEST(Tmlist, ListsBothFilesLikeTheListing) {
  GoodProgram p;
  std::string tma = p.dir.read("PROG.TMA");
  ASSERT_EQ(tma.substr(0, 17), std::string("\x0A\x0A\x00\x41\x30\xF5\x5F\x05\x00\x0D"
                                           "\x07\x14\x00\x80\x41\x30\x0D", 17));
  auto r = run_tmlist(p.dir, "prog");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string time = tma.substr(17 + 11, 24);
  std::string time2 = p.dir.read("PROG.TMX").substr(9 + 11, 24);
  EXPECT_EQ(r.out, "10A0=_5\n20 PRINT A0\n' built " + time + "\n18000 LOCATE _1\n' built " + time2 + "\n");
}

TEST(Tmlist, RoundTripsTheListingLines) {
  GoodProgram p;
  std::string listing = p.dir.read("PROG.TXT");
  auto r = run_tmlist(p.dir, "PROG");
  std::string expected;
  for (std::size_t i = 0; i < listing.size(); ++i)
    if (listing[i] != '\r') expected += listing[i];
  std::string listed;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("' built", 0) != 0) listed += line + "\n";
  EXPECT_EQ(listed, expected);
}

// The lines of a listing that stand for records: they begin with the line number.
std::string record_lines_of_listing(const std::string& listing) {
  std::string lines, line;
  for (char c : listing) {
    if (c == '\r') continue;
    line += c;
    if (c != '\n') continue;
    if (std::isdigit(static_cast<unsigned char>(line[0]))) lines += line;
    line.clear();
  }
  return lines;
}

std::string listed_lines(const std::string& out) {
  std::string lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("' built", 0) != 0) lines += line + "\n";
  return lines;
}

// Every fixture source and the example: what tmlist reads back from the
// program files is what the kaldo listing showed for each record.
TEST(Tmlist, RoundTripsEveryFixtureAndTheExample) {
  const fs::path root(KALDO_SOURCE_DIR);
  int sources = 0;
  for (const fs::path& folder : {root / "examples", root / "tests/fixtures/golden",
                                root / "tests/fixtures/decl", root / "tests/fixtures/hostile"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".TME") continue;
      // Its source bytes above 127 equal keyword codes: a record cannot tell
      // such a byte from the keyword, and reads back as the keyword.
      if (entry.path().stem() == "HIGHBYTE") continue;
      TempDir dir;
      for (const auto& file : fs::directory_iterator(folder))
        fs::copy_file(file.path(), dir.path / file.path().filename());
      if (!dir.exists("KALDO.OVL")) dir.add_keywords();
      std::string base = entry.path().stem().string();
      run_kaldo(dir, {base, "/l"});
      if (!dir.exists(base + ".TXT")) continue;
      auto r = run_tmlist(dir, base);
      EXPECT_EQ(listed_lines(r.out), record_lines_of_listing(dir.read(base + ".TXT"))) << base;
      ++sources;
    }
  }
  EXPECT_GE(sources, 15);
}

TEST(Tmlist, SymbolTable) {
  GoodProgram p;
  auto r = run_tmlist(p.dir, "-s PROG");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\n' A0 = A in Main, variable\n"), std::string::npos) << r.out;
}

struct Damage {
  const char* what;
  void (*apply)(std::string& tma);
  std::string fault;  // the first line on standard error
};

std::ostream& operator<<(std::ostream& os, const Damage& d) { return os << d.what; }

class TmlistFaults : public ::testing::TestWithParam<Damage> {};

TEST_P(TmlistFaults, AreReportedWithTheirOffset) {
  GoodProgram p;
  std::string tma = p.dir.read("PROG.TMA");
  GetParam().apply(tma);
  p.dir.write("PROG.TMA", tma);
  auto r = run_tmlist(p.dir, "PROG");
  EXPECT_EQ(r.code, 1) << GetParam().what;
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), GetParam().fault) << GetParam().what << "\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    DamagedCopies, TmlistFaults,
    ::testing::Values(
        Damage{"cut in a record", [](std::string& f) { f.resize(14); },
               "PROG.TMA: offset 10: record of 7 bytes runs past the end of the file (4 bytes left)\n"},
        Damage{"length off by one", [](std::string& f) { f[10] = 8; },
               "PROG.TMA: offset 17: record does not end in CR\n"},
        Damage{"missing CR", [](std::string& f) { f[9] = 'X'; },
               "PROG.TMA: offset 9: record does not end in CR\n"},
        Damage{"line number gap", [](std::string& f) { f[11] = 30; },
               "PROG.TMA: offset 11: line number 30 where 20 was due\n"},
        Damage{"length under 4", [](std::string& f) { f[10] = 3; },
               "PROG.TMA: offset 10: record length 3 is under 4\n"},
        Damage{"damaged trailer", [](std::string& f) { f[17 + 40] = 0; },
               "PROG.TMA: offset 57: damaged trailer block\n"},
        Damage{"trailer copies differ", [](std::string& f) { f[17 + 130 + 100] ^= 1; },
               "PROG.TMA: offset 247: trailer block 2 differs from the first\n"},
        Damage{"missing trailer", [](std::string& f) { f.resize(17); },
               "PROG.TMA: offset 17: trailer missing\n"},
        Damage{"trailer cut short", [](std::string& f) { f.resize(17 + 200); },
               "PROG.TMA: offset 17: trailer cut short: 200 of 390 bytes\n"},
        Damage{"bytes after the trailer", [](std::string& f) { f += "xy"; },
               "PROG.TMA: offset 407: 2 bytes after the trailer\n"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return kaldo_test::spelled(info.param.what); });

TEST(Tmlist, ReportsEveryFaultNotJustTheFirst) {
  std::string bytes("\x05\x0A\x00\x80X\x05\x1E\x00\x80\x0D", 10);
  ProgramContents p = read_program(bytes, 10);
  ASSERT_EQ(p.faults.size(), 3u);
  EXPECT_EQ(p.faults[0].offset, 4u);   // no CR
  EXPECT_EQ(p.faults[1].offset, 6u);   // 30 where 20 was due
  EXPECT_EQ(p.faults[2].offset, 10u);  // no trailer
}

TEST(Tmlist, SecondPageMayStartAgainAt18000) {
  std::string bytes("\x04\x50\x46\x0D\x04\x50\x46\x0D", 8);
  ProgramContents p = read_program(bytes, 18000);
  ASSERT_EQ(p.faults.size(), 1u);  // only the missing trailer
  EXPECT_EQ(p.records.size(), 2u);
}

TEST(Tmlist, UnreadableFilesGiveCode2) {
  TempDir dir;
  dir.write("KALDO.OVL", kKeywords);
  EXPECT_EQ(run_tmlist(dir, "NONE").code, 2);
  GoodProgram p;
  EXPECT_EQ(run_tmlist(p.dir, "-k MISSING.OVL PROG").code, 2);
  EXPECT_EQ(run_tmlist(p.dir, "").code, 2);
  auto help = run_tmlist(p.dir, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: tmlist"), std::string::npos);
}

TEST(Detokenize, DecodesEveryTokenKind) {
  std::array<tab1, kKeywordTableSize> rw{};
  rw[1].id = "print"; rw[1].bytes = 1; rw[1].cod1 = 0x80;
  rw[2].id = "Beep";  rw[2].bytes = 2; rw[2].cod1 = 0xFE; rw[2].cod2 = 0x01;
  rw[3].id = "Alias"; rw[3].bytes = 1; rw[3].cod1 = 0x80;  // never wins
  static const char raw[] =
      "\x80" "\"\x80 x\"" "\xFE\x01" "\xD7\xCE" "FF" "\xE0\xE2\xE3\xE5\xE7\xEF\xF0\xF1\xF4\xF5\xF6"
      "\x5F\x39\x30" "\x5F\x00\x00" ")";
  std::string bytes(raw, sizeof raw - 1);
  EXPECT_EQ(detokenize(rw, bytes), " PRINT \"\x80 x\" BEEP &HFF(*+-/>=<=<><=>_12345_0)");
}

}  // namespace
