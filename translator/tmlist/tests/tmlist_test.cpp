/*
 * Builds small programs with kaldo, reads them back with tmlist, and checks exit code, standard
 * output and standard error. Many tests start from a GoodProgram, whose temporary folder holds the
 * files of one kaldo run; they then damage, replace or remove a file in it before tmlist runs.
 * Exit code 0 stands for sound input, 1 for faults in what was read, and 2 for a command line,
 * file or output stream that could not be used. Other tests call read_program, detokenize,
 * lost_second_page and time_text_seconds directly on bytes, records or texts made by hand.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "detokenizer.h"
#include "program_check.h"
#include "set_check.h"
#include "test_support.h"
#include "tmlist_run.h"
#include "unprivileged_run.h"

namespace {

using kaldo_test::read_file;
using kaldo_test::run_kaldo;
using kaldo_test::TempDir;
namespace fs = std::filesystem;

using tmlist_test::run_tmlist;
using tmlist_test::ToolRun;

// tmlist run as a user whom file modes bind; args are separated by blanks.
ToolRun run_tmlist_bound_by_file_modes(const TempDir& dir, const std::string& args) {
  // Splitting on white space means one argument cannot hold a blank, and quotes have no effect
  // here, whereas run_tmlist hands its string to a shell.
  std::vector<std::string> words;
  std::istringstream in(args);
  for (std::string w; in >> w;) words.push_back(w);
  const kaldo_test::ProgramRun run = kaldo_test::run_bound_by_file_modes(dir.path, TMLIST_BIN, words);
  ToolRun r;
  r.code = run.code;
  r.out = run.out;
  r.err = run.err;
  return r;
}

// A line gives the word, the number of its code bytes and the codes, decimal or hex with a leading
// H. So print becomes the one byte 128 (80 hex), and locate takes two bytes, which is part of why
// its record in PROG.TMX is 9 bytes long.
const char* const kKeywords = "print 1 128\ngoto 1 130\nlocate 2 HFE 3\n";
const char* const kSource =
    "#DECLVAR\nA\n#END\n#CODE\nA = _5\nprint A\n#PAGE\nlocate _1\n#END\n";

// A good pair of files: PROG.TMA holds the records
//   0A 0A 00 41 30 F5 5F 05 00 0D   (offset 0, line 10: A0=_5)
//   07 14 00 80 41 30 0D            (offset 10, line 20: PRINT A0)
// and its trailer at offset 17; PROG.TMX one 9-byte record at 18000 and a trailer.
struct GoodProgram {
  // The folder lives as long as this object, so a test must keep the GoodProgram while it still
  // reads files or runs tmlist there.
  TempDir dir;
  // The keyword file and the source must be in place before kaldo runs. The check is an EXPECT
  // because ASSERT macros return from the function, which a constructor does not allow; a failed
  // build is therefore reported but the test body still goes on.
  explicit GoodProgram(const char* source = kSource) {
    dir.write("KALDO.OVL", kKeywords);
    dir.write("prog.tme", source);
    EXPECT_EQ(run_kaldo(dir, {"PROG", "/l"}).code, 0);
  }
};

// A symbol of every kind, and a procedure on the second page (line 18000).
const char* const kEveryKind =
    "#DECLVAR\nA\n#END\n#DECLFAST\nF\n#END\n"
    "#DECLCONST\nK = _5\nT = \"ab\"\nS$ \"x y\"\n#END\n"
    "#CODE\n#->TOP\nprint A\n#PAGE\n#PROC SUB\nprint K\n#ENDPROC\n#END\n";

TEST(Tmlist, ListsBothFilesLikeTheListing) {
  GoodProgram p;
  std::string tma = p.dir.read("PROG.TMA");
  // The length 17 is spelled out because the bytes hold zeros, at which a plain C string would
  // end. The check comes first so that a change in kaldo's output shows up here and not as a
  // puzzling tmlist failure.
  ASSERT_EQ(tma.substr(0, 17), std::string("\x0A\x0A\x00\x41\x30\xF5\x5F\x05\x00\x0D"
                                           "\x07\x14\x00\x80\x41\x30\x0D", 17));
  // The name is given in small letters on purpose: tmlist has to find PROG.TMA and PROG.TMX from
  // it.
  auto r = run_tmlist(p.dir, "prog");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The build time differs from run to run, so it is taken from the files: the trailer follows the
  // records, at 17 in PROG.TMA and at 9 in PROG.TMX, and its 24-character time text begins 11
  // bytes into the block.
  std::string time = tma.substr(17 + 11, 24);
  std::string time2 = p.dir.read("PROG.TMX").substr(9 + 11, 24);
  EXPECT_EQ(r.out, "10A0=_5\n20 PRINT A0\n' built " + time + "\n18000 LOCATE _1\n' built " + time2 + "\n");
}

TEST(Tmlist, RoundTripsTheListingLines) {
  GoodProgram p;
  std::string listing = p.dir.read("PROG.TXT");
  auto r = run_tmlist(p.dir, "PROG");
  std::string expected;
  // The listing has CRs that tmlist does not print; they are dropped so that the two texts can be
  // compared whole.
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
  // Lines are cut at the newline, so text after the last newline is left out. The cast matters:
  // isdigit is undefined for a negative char, and fixture lines may begin with a byte above 127.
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

// Drops the trailer lines, which have no counterpart in the listing, and ends each remaining line
// with a newline even where the output lacked the last one.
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
      // A fresh folder per source keeps the output of one program from being taken for that of
      // another. The whole fixture folder is copied, so files that stand beside the source are
      // there too.
      TempDir dir;
      for (const auto& file : fs::directory_iterator(folder))
        fs::copy_file(file.path(), dir.path / file.path().filename());
      if (!dir.exists("KALDO.OVL")) dir.add_keywords();
      std::string base = entry.path().stem().string();
      run_kaldo(dir, {base, "/l"});
      // The exit code of kaldo is not looked at: a source that leaves no listing has nothing to
      // compare with and is passed over.
      if (!dir.exists(base + ".TXT")) continue;
      auto r = run_tmlist(dir, base);
      EXPECT_EQ(listed_lines(r.out), record_lines_of_listing(dir.read(base + ".TXT"))) << base;
      ++sources;
    }
  }
  // Guards against an empty success: if the folders moved or the extension test matched nothing,
  // the loops would compare nothing and the test would still pass.
  EXPECT_GE(sources, 15);
}

TEST(Tmlist, SymbolTable) {
  GoodProgram p;
  auto r = run_tmlist(p.dir, "-s PROG");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\n' A0 = A in Main, variable\n"), std::string::npos) << r.out;
}

// One way to spoil PROG.TMA. The change is a plain function pointer, so the lambdas in the table
// can capture nothing and must work with fixed offsets into the bytes GoodProgram produces.
struct Damage {
  const char* what;
  void (*apply)(std::string& tma);
  std::string fault;  // the first line on standard error
};

// GoogleTest uses this to show the parameter in its messages; without it the raw bytes of the
// struct would be printed.
std::ostream& operator<<(std::ostream& os, const Damage& d) { return os << d.what; }

class TmlistFaults : public ::testing::TestWithParam<Damage> {};

// Only the first line of standard error is compared, since one damage can lead to further faults:
// a file cut at 14 has lost its trailer as well. If no newline was printed, npos + 1 wraps to 0
// and the empty text fails the comparison.
TEST_P(TmlistFaults, AreReportedWithTheirOffset) {
  GoodProgram p;
  std::string tma = p.dir.read("PROG.TMA");
  GetParam().apply(tma);
  p.dir.write("PROG.TMA", tma);
  auto r = run_tmlist(p.dir, "PROG");
  EXPECT_EQ(r.code, 1) << GetParam().what;
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), GetParam().fault) << GetParam().what << "\n" << r.err;
}

// Offsets follow from the layout: records at 0 and 10, then a trailer at 17 made of 3 blocks of
// 130 bytes, 390 in all, so a good file ends at 407. With the length at offset 10 raised from 7 to
// 8, the record would end on byte 17, the first of the trailer, which is no CR. Byte 100 of the
// second block lies at 17 + 130 + 100 = 247.
const TmlistFaults::ParamType kDamagedCopiesTmlistFaultsCases[] = {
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
    Damage{"length over 127", [](std::string& f) { f[10] = static_cast<char>(200); },
           "PROG.TMA: offset 10: record length 200 is over 127\n"},
    Damage{"damaged trailer", [](std::string& f) { f[17 + 40] = 0; },
           "PROG.TMA: offset 57: damaged trailer block\n"},
    Damage{"trailer copies differ", [](std::string& f) { f[17 + 130 + 100] ^= 1; },
           "PROG.TMA: offset 247: trailer block 2 differs from the first\n"},
    Damage{"missing trailer", [](std::string& f) { f.resize(17); },
           "PROG.TMA: offset 17: trailer missing\n"},
    Damage{"trailer cut short", [](std::string& f) { f.resize(17 + 200); },
           "PROG.TMA: offset 17: trailer cut short: 200 of 390 bytes\n"},
    Damage{"bytes after the trailer", [](std::string& f) { f += "xy"; },
           "PROG.TMA: offset 407: 2 bytes after the trailer\n"}
};
// Test names may hold only letters, digits and underscores, so the descriptions with their blanks
// go through spelled first.
INSTANTIATE_TEST_SUITE_P(
    DamagedCopies, TmlistFaults, ::testing::ValuesIn(kDamagedCopiesTmlistFaultsCases),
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
  // Both records have the smallest length, 4, with no tokens, and both hold 50 46, low byte first:
  // 4650 hex, or 18000. The repeated number must not be reported as a gap.
  std::string bytes("\x04\x50\x46\x0D\x04\x50\x46\x0D", 8);
  ProgramContents p = read_program(bytes, 18000);
  ASSERT_EQ(p.faults.size(), 1u);  // only the missing trailer
  EXPECT_EQ(p.records.size(), 2u);
}

TEST(Tmlist, UnreadableFilesGiveCode2) {
  TempDir dir;
  dir.write("KALDO.OVL", kKeywords);
  // The keyword file is present, so it is the missing program that gives the 2.
  EXPECT_EQ(run_tmlist(dir, "NONE").code, 2);
  GoodProgram p;
  EXPECT_EQ(run_tmlist(p.dir, "-k MISSING.OVL PROG").code, 2);
  EXPECT_EQ(run_tmlist(p.dir, "").code, 2);
  auto help = run_tmlist(p.dir, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: tmlist"), std::string::npos);
}

// A bad command line: the option we do not have named, then one usage line.
TEST(Tmlist, ABadCommandLineGetsOneUsageLine) {
  const std::string usage = "usage: tmlist [-k KEYWORDS] [-s | --source [-o FILE]] NAME (see tmlist --help)\n";
  // Both streams are compared in full: nothing may reach standard output, and the line that names
  // an option comes only for an unknown one. A missing value, a second name or -s together with
  // --source gets the usage line alone.
  const struct {
    const char* args;
    const char* named;  // the unknown option, or none
  } cases[] = {
      {"--foo", "--foo"}, {"PROG --sources", "--sources"}, {"-x PROG", "-x"}, {"-k KALDO.OVL -S PROG", "-S"},
      {"", nullptr}, {"PROG -k", nullptr}, {"PROG OTHER", nullptr}, {"-s --source PROG", nullptr},
  };
  GoodProgram p;
  for (const auto& c : cases) {
    auto r = run_tmlist(p.dir, c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    const std::string named = c.named ? "tmlist: unknown option '" + std::string(c.named) + "'\n" : "";
    EXPECT_EQ(r.err, named + usage) << c.args;
  }
}

// tmlist decodes with the table kaldo would use: a cut keyword file is named
// as cut and still decodes, one that loads no keyword is a fault.
TEST(Tmlist, KeywordFileCutOrEmpty) {
  GoodProgram p;
  std::string keywords(kKeywords);
  // Only the final newline goes, so the locate line keeps its whole text and the table stays
  // complete; that is why the exit code is still 0.
  p.dir.write("KALDO.OVL", keywords.substr(0, keywords.size() - 1));
  auto cut = run_tmlist(p.dir, "PROG");
  EXPECT_EQ(cut.code, 0) << cut.err;
  EXPECT_EQ(cut.err, "tmlist: KALDO.OVL: the last line has no line end; is the file cut?\n");
  EXPECT_NE(cut.out.find("20 PRINT A0\n"), std::string::npos) << cut.out;
  // An empty file, a comment with its line end and a comment without one all load no keyword. The
  // last shows that a missing line end does not hide the empty table.
  for (const char* empty : {"", "; comment\n", "; comment"}) {
    p.dir.write("KALDO.OVL", empty);
    auto r = run_tmlist(p.dir, "PROG");
    EXPECT_EQ(r.code, 1) << empty;
    EXPECT_NE(r.err.find("nel file delle parole chiave\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tmlist: KALDO.OVL: no keyword loaded; the keyword table is empty\n"),
              std::string::npos) << r.err;
  }
}

TEST(Detokenize, DecodesEveryTokenKind) {
  // The index matters where codes collide: print at 1 and Alias at 3 share the code 80 hex, and
  // the lower entry gives the word. The table also mixes cases, while the decoded words come out
  // in capitals.
  std::array<tab1, kKeywordTableSize> rw{};
  rw[1].id = "print"; rw[1].bytes = 1; rw[1].cod1 = 0x80;
  rw[2].id = "Beep";  rw[2].bytes = 2; rw[2].cod1 = 0xFE; rw[2].cod2 = 0x01;
  rw[3].id = "Alias"; rw[3].bytes = 1; rw[3].cod1 = 0x80;  // never wins
  // The literal is in pieces because a hex escape takes in every hex digit after it: CE and FF
  // written together would be one escape. Inside quotes the byte 80 hex stays as it is, outside it
  // becomes PRINT. After 5F come two bytes of a number, low byte first: 39 30 is 3039 hex, or
  // 12345.
  static const char raw[] =
      "\x80" "\"\x80 x\"" "\xFE\x01" "\xD7\xCE" "FF" "\xE0\xE2\xE3\xE5\xE7\xEF\xF0\xF1\xF4\xF5\xF6"
      "\x5F\x39\x30" "\x5F\x00\x00" ")";
  // The size is taken from the array, less its closing zero, because the number 0 puts zero bytes
  // in the middle of the text.
  std::string bytes(raw, sizeof raw - 1);
  EXPECT_EQ(detokenize(rw, bytes), " PRINT \"\x80 x\" BEEP &HFF(*+-/>=<=<><=>_12345_0)");
}

TEST(Tmlist, VersionAndHelpReadNothing) {
  TempDir dir;  // no keyword file, no program
  for (const char* option : {"--version", "--help", "-h"}) {
    auto r = run_tmlist(dir, option);
    EXPECT_EQ(r.code, 0) << option;
    EXPECT_EQ(r.err, "") << option;
    if (std::string(option) == "--version")
      EXPECT_EQ(r.out.rfind("tmlist 2.01\n", 0), 0u) << r.out;
    else
      EXPECT_EQ(r.out.rfind("usage: tmlist", 0), 0u) << r.out;
  }
  // The shell creates tm.out and tm.err itself for the redirection, so they are left out of the
  // count; anything else would have been written by tmlist.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) files += entry.path().filename() != "tm.out" && entry.path().filename() != "tm.err";
  EXPECT_EQ(files, 0u);
}

TEST(Tmlist, AListingThatCannotBeWrittenIsNoSuccess) {
  // On Linux, writes to /dev/full fail as if the disk were full. Where there is no such device the
  // failure cannot be provoked this way, so the test is skipped.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  GoodProgram p;
  for (const char* args : {"PROG", "--version"}) {
    // run_tmlist cannot be used, as it sends standard output to tm.out; the rest of the command is
    // the same, with the 20-second limit included.
    std::string cmd = "cd '" + p.dir.path.string() + "' && timeout 20 '" TMLIST_BIN "' " + args +
                      " > /dev/full 2> tm.err < /dev/null";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << args;
    EXPECT_EQ(p.dir.read("tm.err").rfind("tmlist: cannot write to standard output: ", 0), 0u) << args;
  }
}

// One input that tmlist must refuse. The setup works on the folder of a finished GoodProgram, so
// the files it does not touch are good ones.
struct Unreadable {
  const char* name;
  void (*setup)(const TempDir& dir);
  const char* args;
  const char* message;  // all of standard error
  bool needs_permission_checks;  // run as a user whom file modes bind: root reads anything
};

void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }

// The old file has to go first, since mkfifo fails when the name exists; removing a name that is
// not there does no harm. Opening a pipe for reading waits for a writer, so a tmlist that opened
// one without checking would hang until the time limit.
void make_fifo(const TempDir& dir, const char* name) {
  fs::remove(dir.path / name);
  ASSERT_EQ(::mkfifo((dir.path / name).c_str(), 0644), 0);
}

class TmlistUnreadable : public ::testing::TestWithParam<Unreadable> {};

// Nothing is listed: every file is read before the first line is printed.
TEST_P(TmlistUnreadable, ExitsWith2AndSaysWhy) {
  GoodProgram p;
  // The setup must come after the build, because it removes or replaces files that kaldo has just
  // written.
  GetParam().setup(p.dir);
  auto r = GetParam().needs_permission_checks ? run_tmlist_bound_by_file_modes(p.dir, GetParam().args)
                                              : run_tmlist(p.dir, GetParam().args);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().message);
}

// PROG.SYM is treated in two ways: without -s it may be missing, but if it is there it must be
// readable, hence the pipe case without the option; with -s its absence is an error too.
const TmlistUnreadable::ParamType kInputsTmlistUnreadableCases[] = {
    Unreadable{"MissingTma", [](const TempDir& d) { fs::remove(d.path / "PROG.TMA"); }, "PROG",
               "tmlist: cannot read PROG.TMA: no such file\n", false},
    Unreadable{"TmxIsAFolder",
               [](const TempDir& d) {
                 fs::remove(d.path / "PROG.TMX");
                 fs::create_directory(d.path / "PROG.TMX");
               },
               "PROG", "tmlist: cannot read PROG.TMX: a folder, not a file\n", false},
    Unreadable{"TmxWithoutPermission",
               [](const TempDir& d) { fs::permissions(d.path / "PROG.TMX", fs::perms::none); },
               "PROG", "tmlist: cannot read PROG.TMX: Permission denied\n", true},
    Unreadable{"TmaIsAFifo", [](const TempDir& d) { make_fifo(d, "PROG.TMA"); }, "PROG",
               "tmlist: cannot read PROG.TMA: not a regular file\n", false},
    Unreadable{"TmxIsAFifo", [](const TempDir& d) { make_fifo(d, "PROG.TMX"); }, "PROG",
               "tmlist: cannot read PROG.TMX: not a regular file\n", false},
    Unreadable{"SymIsAFifo", [](const TempDir& d) { make_fifo(d, "PROG.SYM"); }, "PROG",
               "tmlist: cannot read PROG.SYM: not a regular file\n", false},
    Unreadable{"SymMissingWithS", [](const TempDir& d) { fs::remove(d.path / "PROG.SYM"); },
               "-s PROG", "tmlist: cannot read PROG.SYM: no such file\n", false},
    Unreadable{"KeywordFileIsAFifo", [](const TempDir& d) { make_fifo(d, "FIFO.OVL"); },
               "-k FIFO.OVL PROG", "tmlist: cannot read the keyword file FIFO.OVL: not a regular file\n",
               false},
    Unreadable{"KeywordFileIsAFolder", [](const TempDir& d) { fs::create_directory(d.path / "K.OVL"); },
               "-k K.OVL PROG", "tmlist: cannot read the keyword file K.OVL: a folder, not a file\n",
               false}
};
INSTANTIATE_TEST_SUITE_P(
    Inputs, TmlistUnreadable, ::testing::ValuesIn(kInputsTmlistUnreadableCases),
    [](const ::testing::TestParamInfo<Unreadable>& info) { return std::string(info.param.name); });

// Whatever the offset a report is cut at, only the whole report is sound.
TEST(TmlistSymbols, AReportCutAnywhereIsAFault) {
  GoodProgram p(kEveryKind);
  const std::string whole = p.dir.read("PROG.SYM");
  // The 7 rows are A, F, K, T, S$, TOP and SUB from kEveryKind, so a new symbol there changes this
  // number.
  ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 8);  // the count and 7 rows
  // Starts at 0, the empty file, and goes up to the full size, where nothing is cut. The last cut
  // before that loses only the final newline and must still be a fault.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    p.dir.write("PROG.SYM", whole.substr(0, cut));
    auto r = run_tmlist(p.dir, "-s PROG");
    if (cut == whole.size()) {
      EXPECT_EQ(r.code, 0) << r.err;
    } else {
      EXPECT_EQ(r.code, 1) << "cut at " << cut;
      EXPECT_EQ(r.err.rfind("PROG.SYM: offset ", 0), 0u) << "cut at " << cut << ": " << r.err;
    }
  }
}

// The report is checked whenever it is there, not only when listed.
TEST(TmlistSymbols, IsCheckedWithoutS) {
  GoodProgram p(kEveryKind);
  std::string whole = p.dir.read("PROG.SYM");
  p.dir.write("PROG.SYM", whole.substr(0, whole.size() - 1));
  auto r = run_tmlist(p.dir, "PROG");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "PROG.SYM: offset " + std::to_string(whole.size() - 1) + ": row 7 cut short: no newline\n");
  // The rows shown by -s also begin with a quote mark and a blank, so the first such place must be
  // the trailer line.
  EXPECT_EQ(r.out.find("' "), r.out.find("' built"));  // no symbol rows listed
  // Without -s the report is optional: a damaged one gives 1, a missing one 0.
  fs::remove(p.dir.path / "PROG.SYM");
  EXPECT_EQ(run_tmlist(p.dir, "PROG").code, 0);
}

TEST(TmlistSet, AnEmptySecondPageWhereTheReportNamesOneIsLost) {
  GoodProgram p(kEveryKind);
  std::string sym = p.dir.read("PROG.SYM");
  // The row's offset is looked up in the report kaldo wrote and not fixed here, so it stays right
  // when rows before SUB change in length.
  std::string fault = "PROG.TMX: offset 0: empty, but PROG.SYM gives procedure SUB line 18000 (row at offset " +
                      std::to_string(sym.find("00 SUB ")) +
                      "), which only a second page holds: the second page is lost\n";
  // Shows that the set is sound before the page is emptied, so that the fault below can come only
  // from that change.
  ASSERT_EQ(run_tmlist(p.dir, "PROG").code, 0);
  p.dir.write("PROG.TMX", "");
  auto r = run_tmlist(p.dir, "PROG");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, fault);
  // A missing PROG.TMX must give the same message as an empty one; it is not one of the unreadable
  // files that end with code 2.
  fs::remove(p.dir.path / "PROG.TMX");
  r = run_tmlist(p.dir, "PROG");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, fault);
}

// A first page long enough to reach 18000 holds its own labels there.
TEST(TmlistSet, LabelsOfALongFirstPageAreNotASecondPage) {
  // The first page ends at 18000, so a label may stand one step of 10 further, at 18010. At 18020
  // it is out of the page's reach and must belong to a second page.
  ProgramContents first;
  first.records.push_back({0, 17990, {}});
  first.records.push_back({5, 18000, {}});
  SymbolRow label;
  label.kind = 'L';
  label.line = 18010;  // after the last record, as a label at the end stands
  EXPECT_FALSE(lost_second_page(first, {label}, "P.SYM"));
  label.line = 18020;
  EXPECT_TRUE(lost_second_page(first, {label}, "P.SYM"));
  // The row keeps its line as a signed 16-bit value: -32766 + 65536 = 32770. Taken as it stands it
  // would lie below 18000 and the lost page would go unnoticed.
  label.line = -32766;  // 32770, written signed
  EXPECT_TRUE(lost_second_page(first, {label}, "P.SYM"));
  // The line is the same as before, so only the kind makes the difference: a C row says nothing
  // about pages.
  label.kind = 'C';
  EXPECT_FALSE(lost_second_page(first, {label}, "P.SYM"));
}

// Sets the time text of every trailer block of a program file.
void set_trailer_time(const TempDir& dir, const std::string& file, const std::string& time) {
  std::string bytes = dir.read(file);
  std::size_t trailer = bytes.size() - kTrailerBlock * kTrailerBlocks;
  for (std::size_t b = 0; b < kTrailerBlocks; ++b) bytes.replace(trailer + b * kTrailerBlock + kTimeTextAt, 24, time);
  dir.write(file, bytes);
}

// Two build times, for PROG.TMA and PROG.TMX in that order, and the exit code tmlist should give
// for them.
struct TimePair {
  const char* name;
  const char* first, *second;
  int code;
};

void PrintTo(const TimePair& c, std::ostream* os) { *os << c.name; }

class TmlistTimes : public ::testing::TestWithParam<TimePair> {};

TEST_P(TmlistTimes, TrailersMoreThanTwoSecondsApartAreDifferentRuns) {
  GoodProgram p;
  set_trailer_time(p.dir, "PROG.TMA", GetParam().first);
  set_trailer_time(p.dir, "PROG.TMX", GetParam().second);
  auto r = run_tmlist(p.dir, "PROG");
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  if (GetParam().code == 0) return;
  // Offset 20 is the time text of PROG.TMX: its one record takes 9 bytes and the text begins 11
  // bytes into the trailer.
  EXPECT_NE(r.err.find("PROG.TMX: offset 20: built " + std::string(GetParam().second)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("from PROG.TMA built " + std::string(GetParam().first) + ": files from different runs\n"),
            std::string::npos) << r.err;
}

// The limit is checked on both sides and in both directions: 2 seconds pass, 3 later or 3 earlier
// do not. 23:59:59 on Dec 31 and 00:00:01 on Jan 1 are 2 seconds apart although every date field
// but the weekday's width changes, so the whole date has to be counted.
const TmlistTimes::ParamType kTrailersTmlistTimesCases[] = {
    TimePair{"Equal", "Mon Dec 01 10:00:00 2025", "Mon Dec 01 10:00:00 2025", 0},
    TimePair{"TwoSecondsLater", "Mon Dec 01 10:00:00 2025", "Mon Dec 01 10:00:02 2025", 0},
    TimePair{"ThreeSecondsLater", "Mon Dec 01 10:00:00 2025", "Mon Dec 01 10:00:03 2025", 1},
    TimePair{"ThreeSecondsEarlier", "Mon Dec 01 10:00:00 2025", "Mon Dec 01 09:59:57 2025", 1},
    TimePair{"OverTheYearsEnd", "Wed Dec 31 23:59:59 2025", "Thu Jan 01 00:00:01 2026", 0},
    TimePair{"ADayLater", "Mon Dec 01 10:00:00 2025", "Tue Dec 02 10:00:00 2025", 1},
    TimePair{"AYearLater", "Mon Dec 01 10:00:00 2025", "Tue Dec 01 10:00:00 2026", 1}
};
INSTANTIATE_TEST_SUITE_P(
    Trailers, TmlistTimes, ::testing::ValuesIn(kTrailersTmlistTimesCases),
    [](const ::testing::TestParamInfo<TimePair>& info) { return std::string(info.param.name); });

TEST(TimeText, CountsSecondsOverMonthsYearsAndLeapDays) {
  // Takes the value out of both results unchecked, so it may be given only texts that parse; the
  // bad ones below are tested on the result itself.
  auto apart = [](const char* a, const char* b) { return *time_text_seconds(b) - *time_text_seconds(a); };
  EXPECT_EQ(apart("Thu Feb 29 23:59:59 2024", "Fri Mar 01 00:00:00 2024"), 1);
  EXPECT_EQ(apart("Wed Feb 28 12:00:00 2024", "Fri Mar 01 12:00:00 2024"), 2 * 86400);
  EXPECT_EQ(apart("Tue Feb 28 12:00:00 2023", "Wed Mar 01 12:00:00 2023"), 86400);
  // 2100 divides by 100 but not by 400 and has no Feb 29, so one day passes; 2000 divides by 400
  // and has one, so two days pass.
  EXPECT_EQ(apart("Sun Feb 28 12:00:00 2100", "Mon Mar 01 12:00:00 2100"), 86400);
  EXPECT_EQ(apart("Mon Feb 28 12:00:00 2000", "Wed Mar 01 12:00:00 2000"), 2 * 86400);
  EXPECT_EQ(apart("Sat Jan 01 00:00:00 2022", "Sun Jan 01 00:00:00 2023"), 365 * 86400);
  // One flaw per text: a character short, an unknown month or weekday, a day, hour, minute or
  // second out of range, a wrong separator, and a day padded with a blank instead of a zero.
  for (const char* bad : {"Mon Dec 01 10:00:00 202", "Mon Foo 01 10:00:00 2025", "Xyz Dec 01 10:00:00 2025",
                          "Mon Dec 32 10:00:00 2025", "Mon Dec 00 10:00:00 2025", "Mon Dec 01 24:00:00 2025",
                          "Mon Dec 01 10:60:00 2025", "Mon Dec 01 10:00:61 2025", "Mon Dec 01 10-00:00 2025",
                          "Mon Dec  1 10:00:00 2025"})
    EXPECT_FALSE(time_text_seconds(bad)) << bad;
}

// What the format lets a reader see: no checksum covers a record's token
// bytes, so a changed token byte reads as another program. Every changed
// line number, CR or trailer byte is caught; a changed length byte is
// caught unless the new length ends exactly where a later record ends,
// which reads as one longer record (the tokens may hold CRs).
TEST(TmlistLimits, WhichFlippedBitsOfTheExampleAreSeen) {
  TempDir dir;
  for (const auto& file : fs::directory_iterator(fs::path(KALDO_SOURCE_DIR) / "examples"))
    fs::copy_file(file.path(), dir.path / file.path().filename());
  ASSERT_EQ(run_kaldo(dir, {"PUMP"}).code, 0);
  const std::string tma = dir.read("PUMP.TMA");
  enum Part { kLength, kLine, kToken, kCR, kTrailer };
  // Every byte starts out as trailer and the loop over the records relabels the rest, so what
  // keeps this label is what no record covers.
  std::vector<Part> part(tma.size(), kTrailer);
  // One entry more than the file has bytes, because an end is the offset just past a record and
  // may equal the file size.
  std::vector<bool> record_end(tma.size() + 1, false);
  for (const ProgramRecord& r : read_program(tma, 10).records) {
    // The 4 bytes beside the tokens are the length, the two of the line number and the CR. The
    // 7-byte record of PRINT A0, for example, has 3 token bytes.
    std::size_t end = r.offset + r.tokens.size() + 4;
    part[r.offset] = kLength;
    part[r.offset + 1] = part[r.offset + 2] = kLine;
    for (std::size_t i = r.offset + 3; i < end - 1; ++i) part[i] = kToken;
    part[end - 1] = kCR;
    record_end[end] = true;
  }
  int flips[5] = {}, unseen[5] = {};
  for (std::size_t i = 0; i < tma.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = tma;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      ++flips[part[i]];
      if (!read_program(flipped, 10).faults.empty()) continue;
      ++unseen[part[i]];
      if (part[i] == kLength) {
        // A flip that raised no fault must have moved the record's end onto the end of another
        // record; the bounds test comes first because the new length may point past the file.
        std::size_t end = i + static_cast<uint8_t>(flipped[i]);
        EXPECT_TRUE(end < record_end.size() && record_end[end]) << "length byte at " << i;
      }
    }
  }
  // Confirms the map before the other counts are trusted: the trailer is 390 bytes, which gives
  // 3120 flips.
  EXPECT_EQ(flips[kTrailer], 390 * 8);
  EXPECT_EQ(unseen[kTrailer], 0);
  EXPECT_EQ(unseen[kLine], 0);
  EXPECT_EQ(unseen[kCR], 0);
  EXPECT_EQ(unseen[kToken], flips[kToken]);
  // Fewer than one length flip in a hundred may go unseen. The division drops the remainder, so
  // the example needs at least 13 records: 12 would give 96 flips and a limit of 0, which no count
  // can be under.
  EXPECT_LT(unseen[kLength], flips[kLength] / 100);
}

}  // namespace
