/*
 * Runs the kaldo translator on small programs written into temporary folders and checks what a run
 * leaves for its user: screen text, exit code, key waits, messages and output files. A test fills
 * a folder, gives it with the command line to run_kaldo or, in the DriverProcess tests, to
 * run_kaldo_process, and compares the result it gets back with fixed text. Most folders come from
 * ProgDir, so a keyword table loads without error 7 and a nonzero exit code comes from the case
 * under test. Sources are written before the run, since the translator looks for them in that
 * folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "case_names.h"
#include "driver.h"
#include "expected_messages.h"
#include "test_support.h"

namespace {

using kaldo_test::after_header;
using kaldo_test::kPrompt;
using kaldo_test::run_kaldo;
using kaldo_test::run_kaldo_process;
using kaldo_test::TempDir;

// A minimal program: a declaration line first (the first line is never
// examined in pass 2), then CODE and END.
const char* const kMinimal = "#CODE\n#CODE\n#END\n";

// A folder holding a keyword file of one keyword that no program here uses.
struct ProgDir : TempDir {
  // The base TempDir is built first, so the folder is there when the file is written. One keyword
  // is enough to keep error 7 away. KALDO.OVL is also the single entry that the tests counting
  // directory entries expect to find afterwards.
  ProgDir() { write("KALDO.OVL", "; one keyword, used by no program\nUNUSEDKW 1 HFF\n"); }
};

TEST(Driver, BannerAndEditionLine) {
  ProgDir dir;
  auto r = run_kaldo(dir, {});
  // Fatal on a mismatch, because the next step cuts the text at the place where "Edizione " is
  // found.
  ASSERT_EQ(r.screen.rfind("\nKALDO TREMIC pre-processor v.2.01 \t\t\t \nEdizione ", 0), 0u);
  // Edizione hh:mm:ss Mmm dd yyyy, the day in two digits
  std::string edition = r.screen.substr(r.screen.find("Edizione "), 9 + 8 + 1 + 11 + 2);
  // substr stops at the end of the screen text, so 31 characters prove that the time, the date and
  // both line ends were printed.
  EXPECT_EQ(edition.size(), 31u);
  EXPECT_EQ(edition[11], ':');
  EXPECT_EQ(edition[14], ':');
  EXPECT_EQ(edition[17], ' ');
  EXPECT_EQ(edition[21], ' ');
  // The compiler's __DATE__ pads a one-digit day with a blank. Asking for a digit in both places
  // holds the program to "09" rather than " 9".
  EXPECT_TRUE(isdigit(edition[22]) && isdigit(edition[23]));
  // 9 + 8 + 1 + 11 characters put the end of the year at index 28, so the two line ends start at
  // 29.
  EXPECT_EQ(edition.substr(29), "\n\n");
}

TEST(Driver, NoArgumentPrintsUsageAndCreatesNothing) {
  ProgDir dir;
  auto r = run_kaldo(dir, {});
  EXPECT_EQ(after_header(r.screen),
            "..il formato e' kaldo <nome file> [/l] [/s]\t\t\n/l = genera anche file .TXT\n\t\t\n"
            "/s = genera anche .TXT con commenti\n");
  EXPECT_EQ(r.code, 1);
  // The one entry is KALDO.OVL: a run that prints only its usage leaves no output file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(Driver, NamesTooLongAreRefused) {
  // A base name of nine letters with and without extension, then a good base name with an
  // extension of four letters: either part can be too long by itself.
  for (const char* arg : {"ABCDEFGHI.TME", "ABCDEFGHI", "ABCDEFGH.TMEX"}) {
    ProgDir dir;
    // The source with the long name does exist, so the refusal is about the length of the name and
    // not about a missing file.
    dir.write("ABCDEFGHI.TME", kMinimal);
    auto r = run_kaldo(dir, {arg});
    EXPECT_EQ(r.code, 1) << arg;
    EXPECT_NE(after_header(r.screen).find("troppo lungo"), std::string::npos) << arg;
    // This refusal ends without a key wait, unlike the missing source further down, which asks for
    // one key.
    EXPECT_EQ(r.keys, 0);
    // Neither the name cut to eight letters nor the full one may give an output file: a long name
    // is refused, not shortened.
    EXPECT_FALSE(dir.exists("ABCDEFGH.TMA")) << arg;
    EXPECT_FALSE(dir.exists("ABCDEFGHI.TMA")) << arg;
  }
}

TEST(Driver, LongestNamesFit) {
  ProgDir dir;
  dir.write("ABCDEFGH.TME", kMinimal);
  // Eight letters and three are the limit that still passes. The name is also turned to upper case
  // and its extension replaced: abcdefgh.xyz reads ABCDEFGH.TME.
  auto r = run_kaldo(dir, {"abcdefgh.xyz"});
  EXPECT_EQ(r.code, 0) << r.screen;
  EXPECT_TRUE(dir.exists("ABCDEFGH.TMA"));
}

TEST(Driver, MissingSourceAbortsAndLeavesNoFile) {
  ProgDir dir;
  auto r = run_kaldo(dir, {"prog", "/l"});
  EXPECT_EQ(after_header(r.screen), std::string("file sorgente non trovato\n\n") + kPrompt);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.keys, 1);
  // The source is looked for before an output is created, so even with /l no listing is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);  // KALDO.OVL
}

// One command line with what it must lead to: whether PROG.TXT is written, and the exit code.
struct DriverSwitchCase {
  std::vector<std::string> args;
  bool listing;
  int code;
};

// gtest prints a failing parameter through this operator. It has to stay in the namespace of
// DriverSwitchCase to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const DriverSwitchCase& c) {
  os << "kaldo";
  for (const std::string& a : c.args) os << ' ' << a;
  return os;
}

class DriverSwitches : public ::testing::TestWithParam<DriverSwitchCase> {};

TEST_P(DriverSwitches, DecideTheListingAndTheExitCode) {
  ProgDir dir;
  // The program itself has no errors, so an exit code of 1 can only come from the arguments.
  dir.write("PROG.TME", kMinimal);
  auto r = run_kaldo(dir, GetParam().args);
  EXPECT_EQ(dir.exists("PROG.TXT"), GetParam().listing);
  EXPECT_EQ(r.code, GetParam().code);
  EXPECT_TRUE(dir.exists("PROG.TMA"));
  EXPECT_TRUE(dir.exists("PROG.TMX"));
  EXPECT_TRUE(dir.exists("PROG.SYM"));
  // The extension typed in "prog.bas" names no output; only the base name is used.
  EXPECT_FALSE(dir.exists("PROG.BAS"));
}

// Switches are compared with their case and their slash: /S, /L and -l give no listing, yet count
// as no error. A third argument does count, which makes the last case end in 1 although its
// listing is written.
const DriverSwitches::ParamType kCommandLinesDriverSwitchesCases[] = {
    DriverSwitchCase{{"prog.bas"}, false, 0}, DriverSwitchCase{{"PROG"}, false, 0},
    DriverSwitchCase{{"PROG", "/l"}, true, 0}, DriverSwitchCase{{"PROG", "/s"}, true, 0},
    DriverSwitchCase{{"PROG", "/S"}, false, 0}, DriverSwitchCase{{"PROG", "/L"}, false, 0},
    DriverSwitchCase{{"PROG", "-l"}, false, 0},
    DriverSwitchCase{{"PROG", "/l", "/s"}, true, 1}
};
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DriverSwitches, ::testing::ValuesIn(kCommandLinesDriverSwitchesCases),
    // "PROG_Over_l" for the command line PROG /l
    [](const ::testing::TestParamInfo<DriverSwitchCase>& info) {
      std::string line;
      for (const std::string& a : info.param.args) line += (line.empty() ? "" : " ") + a;
      // gtest takes only letters, digits and underscores in a test name and no name twice, so the
      // blanks and slashes of the command line have to be spelled out.
      return kaldo_test::spelled(line);
    });

TEST(Driver, ThirdArgumentIsError1AndTheRunGoesOn) {
  ProgDir dir;
  // The comment line shows which switch was taken: /s would copy it to the listing, /l leaves it
  // out.
  dir.write("PROG.TME", "' note\n#CODE\n#CODE\n#END\n");
  auto r = run_kaldo(dir, {"PROG", "/l", "/s"});
  EXPECT_EQ(after_header(r.screen),
            "troppi argomenti - ignorati\n\n"
            "Passata #1 completata\n"
            "Passata #2 completata\n"
            "\nProcesso terminato - errori totali 1\n" +
                std::string(kPrompt));
  EXPECT_EQ(r.keys, 1);
  std::string lst = dir.read("PROG.TXT");
  EXPECT_EQ(lst.find("' note"), std::string::npos);  // /l: no comment lines
  // error 1 comes before the listing is opened: only the closing line shows it
  EXPECT_EQ(lst.find("linea "), std::string::npos);
  // The listing ends its lines with CR LF, while the same closing line on the screen ends with LF
  // alone.
  EXPECT_NE(lst.find("\r\nProcesso terminato - errori totali 1\r\n"), std::string::npos);
}

TEST(Driver, RunWithoutErrorsEndsWithCodeZeroAndNoPrompt) {
  ProgDir dir;
  dir.write("PROG.TME", kMinimal);
  auto r = run_kaldo(dir, {"PROG", "/l"});
  EXPECT_EQ(after_header(r.screen),
            "Passata #1 completata\nPassata #2 completata\n\nProcesso terminato - errori totali 0\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.keys, 0);
  // The closing line goes to the listing only when errors were counted; on the screen it appears
  // in both cases.
  EXPECT_EQ(dir.read("PROG.TXT").find("Processo terminato"), std::string::npos);
  EXPECT_EQ(dir.read("PROG.TMX"), "");  // no PAGE: created, left empty
}

// A program whose every identifier after PRINT is undeclared: one error
// each, 32 to a line, so that the line numbers stay far below 32767.
std::string program_with_errors(int errors) {
  // The first #CODE is lost on pass 2, which does not examine the first line; the second one opens
  // the section.
  std::string text = "#CODE\n#CODE\n";
  // 65,537 errors make 2,048 full lines and one with a single Q. Numbered in steps of 10 these
  // 2,049 lines end at 20490, whereas one error to a line would pass 32767 after 3,276 lines.
  for (int left = errors; left > 0; left -= 32) {
    text += "PRINT";
    for (int i = 0; i < std::min(left, 32); ++i) text += " Q";
    text += '\n';
  }
  return text + "#END\n";
}

class ErrorCount : public ::testing::TestWithParam<int> {};

// Past 16 bits the count goes on: 65,536 errors are not 0, 54,093 not
// -11,443, and any of them is exit code 1.
TEST_P(ErrorCount, IsShownWholeAndEndsWithCodeOne) {
  TempDir dir;
  // These programs use PRINT, which the keyword file of ProgDir does not hold.
  dir.add_keywords();
  dir.write("PROG.TME", program_with_errors(GetParam()));
  auto r = run_kaldo(dir, {"PROG", "/l"});
  const std::string closing = "\nProcesso terminato - errori totali " + std::to_string(GetParam()) + "\n";
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.keys, 1);
  // Thousands of error messages come before it, so only the tail of the screen is compared: the
  // closing line and, as the very last text, the prompt.
  EXPECT_EQ(r.screen.substr(r.screen.size() - closing.size() - std::strlen(kPrompt)), closing + kPrompt);
  std::string lst = dir.read("PROG.TXT");
  const std::string listed = "\r\nProcesso terminato - errori totali " + std::to_string(GetParam()) + "\r\n";
  // Fatal, since a listing shorter than the expected line would make the unsigned subtraction
  // below wrap round.
  ASSERT_GE(lst.size(), listed.size());
  EXPECT_EQ(lst.substr(lst.size() - listed.size()), listed);
}

// Both sides of the signed 16-bit limit, a count that would turn negative, and the two that would
// wrap to 0 and 1.
const ErrorCount::ParamType kCountsErrorCountCases[] = {
    32767, 32768, 54093, 65536, 65537
};
INSTANTIATE_TEST_SUITE_P(Counts, ErrorCount, ::testing::ValuesIn(kCountsErrorCountCases),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

// Pass 1 accepts this program, but pass 2 does not examine the first line, finds no other CODE and
// runs to the end of the source. This is why the other programs here carry #CODE twice.
TEST(Driver, CodeOnTheFirstLineIsMissedInPass2) {
  ProgDir dir;
  dir.write("PROG.TME", "#CODE\n#END\n");
  auto r = run_kaldo(dir, {"PROG"});
  EXPECT_EQ(after_header(r.screen),
            "Passata #1 completata\n"
            "Raggiunta la fine del file sorgente in modo irregolare\n" +
                std::string(kPrompt));
  EXPECT_EQ(r.code, 1);
}

TEST(Driver, CodeIsFoundAsTheSecondTokenOfAnyLine) {
  // The first token need not be a '#': "ab CODE" opens the section as well. The #CODE put in front
  // of each source is on the first line, so pass 2 must find the one inside src.
  for (const char* src : {"x\n# CODE\n#END\n", "x\nab CODE\n#END\n", "x\n' c\n#CODE\n#END\n"}) {
    ProgDir dir;
    dir.write("PROG.TME", std::string("#CODE\n") + src);
    auto r = run_kaldo(dir, {"PROG"});
    EXPECT_NE(r.screen.find("Passata #2 completata"), std::string::npos) << src;
  }
}

TEST(Driver, MissingEndAbortsInPass1) {
  ProgDir dir;
  dir.write("PROG.TME", "#CODE\nx\n");
  auto r = run_kaldo(dir, {"PROG"});
  // The end of file is met before the message that pass 1 is complete, so that line must be
  // absent.
  EXPECT_EQ(after_header(r.screen),
            "Raggiunta la fine del file sorgente in modo irregolare\n" + std::string(kPrompt));
  EXPECT_EQ(r.code, 1);
}

TEST(Driver, SlashSCopiesCommentLinesReadInPass2) {
  ProgDir dir;
  dir.write("PROG.TME", "' first\nx\n#CODE\n' second\n#END\n' after end\n");
  auto r = run_kaldo(dir, {"PROG", "/s"});
  EXPECT_EQ(r.code, 0) << r.screen;
  std::string lst = dir.read("PROG.TXT");
  // The copying does not depend on the CODE section: "' first" stands before it, on the line not
  // examined for CODE, and is still listed. Reading stops at END, so the last comment never
  // arrives.
  EXPECT_EQ(lst.rfind("' first\r\n' second\r\n", 0), 0u) << lst;
  EXPECT_EQ(lst.find("after end"), std::string::npos);
}

// Comment lines reach the listing byte for byte (a NUL, a CR not before the LF), also
// where they fill the output's buffer many times over.
TEST(Driver, SlashSCopiesEveryByteOfManyCommentLines) {
  ProgDir dir;
  std::string comments;
  // The tail of 1 to 70 letters changes the length from line to line, so the line ends fall at
  // shifting places in a buffer. The NUL is added as a counted string, because a literal would end
  // at it.
  for (int i = 0; i < 3000; ++i)
    comments += "' comment " + std::to_string(i) + std::string(1, '\0') + "\r" + std::string(static_cast<std::size_t>(i % 70) + 1, 'c') + "\n";
  dir.write("PROG.TME", "#CODE\n#CODE\n" + comments + "#END\n");
  auto r = run_kaldo(dir, {"PROG", "/s"});
  EXPECT_EQ(r.code, 0) << r.screen;
  std::string expected;
  // Only the LF is widened to CR LF; the lone CR and the NUL must come out as they went in.
  for (char c : comments) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_NE(dir.read("PROG.TXT").find(expected), std::string::npos);
}

TEST(Driver, OutputFileThatCannotBeCreatedIsError3) {
  ProgDir dir;
  dir.write("PROG.TME", kMinimal);
  // A folder of that name blocks the creation for every user, where file permissions would not
  // stop root.
  std::filesystem::create_directory(dir.path / "PROG.SYM");  // a folder in its way
  auto r = run_kaldo(dir, {"PROG"});
  EXPECT_NE(r.screen.find("impossibile creare file di uscita\n\n"), std::string::npos);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(dir.exists("PROG.TMA"));
}

TEST(Driver, SourceThatIsAFolderIsNotFound) {
  ProgDir dir;
  // On Linux a folder can be opened for reading and fails only at the first read, so a successful
  // open alone does not prove that there is a source.
  std::filesystem::create_directory(dir.path / "PROG.TME");
  auto r = run_kaldo(dir, {"PROG"});
  EXPECT_NE(r.screen.find("file sorgente non trovato"), std::string::npos);
  EXPECT_EQ(r.code, 1);
}

TEST(Driver, RunsRepeatInProcessWithFreshState) {
  ProgDir dir;
  dir.write("PROG.TME", "#CODE\nx\n");
  // Three failed runs in the same process come first; an error count or a file position left over
  // from them would spoil the clean run that follows.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run_kaldo(dir, {"PROG"}).code, 1);
  dir.write("PROG.TME", kMinimal);
  EXPECT_EQ(run_kaldo(dir, {"PROG"}).code, 0);
}

// ---- the keyword file cut or empty ----

// The shipped keyword file cut inside CLEAR's code, "CLEAR 1 149" ending
// in "CLEAR 1 14": the run goes on with the code 14 and says why it may be
// wrong; a table that loads no keyword is error 7.
TEST(Driver, CutKeywordFileIsNamedAndTheRunGoesOn) {
  TempDir dir;
  std::string shipped = kaldo_test::read_file(KALDO_SOURCE_DIR "/examples/KALDO.OVL");
  // The search for the code starts at CLEAR's own line, so a 149 elsewhere does not match. If
  // CLEAR is not found, the outer search starts at npos and gives npos too, which the assertion
  // catches.
  std::size_t code = shipped.find("149", shipped.find("\nCLEAR "));
  ASSERT_NE(code, std::string::npos);
  // Keeps two of the three digits and drops the line end with the rest of the file.
  dir.write("KALDO.OVL", shipped.substr(0, code + 2));
  dir.write("PROG.TME", "#CODE\n#CODE\nCLEAR\n#END\n");
  auto r = run_kaldo(dir, {"PROG"});
  EXPECT_EQ(r.code, 0) << r.screen;
  EXPECT_EQ(r.errors, "kaldo: KALDO.OVL: the last line has no line end; is the file cut?\n");
  EXPECT_EQ(r.screen.find("nel file delle parole chiave"), std::string::npos) << r.screen;
  EXPECT_EQ(dir.read("PROG.TMA").substr(0, 5), std::string("\x05\x0A\x00\x0E\x0D", 5));
}

TEST(Driver, KeywordFileThatLoadsNoKeywordIsError7) {
  // An empty file, one of comments and blank lines, and one whose keyword line starts with a tab:
  // all three load nothing. The run still completes pass 1, but ends with code 1.
  for (const char* empty : {"", "; comment\n\n", "\tPRINT 1 128\n"}) {
    TempDir dir;
    dir.write("KALDO.OVL", empty);
    dir.write("PROG.TME", kMinimal);
    auto r = run_kaldo(dir, {"PROG"});
    EXPECT_EQ(r.code, 1) << empty;
    EXPECT_EQ(after_header(r.screen).rfind("nel file delle parole chiave\n\nPassata #1 completata\n", 0), 0u)
        << r.screen;
    EXPECT_EQ(r.errors, "kaldo: KALDO.OVL: no keyword loaded; the keyword table is empty\n") << empty;
  }
}

// ---- the program itself, standard input not a terminal ----

TEST(DriverProcess, LowerCaseSourceNameIsFound) {
  ProgDir dir;
  dir.write("prog.tme", kMinimal);
  // Both the name typed and the file on disk are in lower case, while the outputs get upper-case
  // names.
  auto r = run_kaldo_process(dir, "prog /l");
  EXPECT_EQ(r.code, 0) << r.screen;
  EXPECT_TRUE(dir.exists("PROG.TMA"));
  EXPECT_TRUE(dir.exists("PROG.TXT"));
  EXPECT_TRUE(dir.exists("PROG.SYM"));
}

TEST(DriverProcess, CrLfSourceWithTrailingCtrlZ) {
  ProgDir dir;
  // Lines end with CR LF, and 1A, the DOS end-of-file mark, follows the last one. Neither may
  // disturb the search for CODE and END.
  dir.write("PROG.TME", "' dos file\r\n#CODE\r\n#CODE\r\n#END\r\n\x1A");
  auto r = run_kaldo_process(dir, "PROG");
  EXPECT_EQ(r.code, 0) << r.screen;
  EXPECT_NE(r.screen.find("Passata #2 completata\n"), std::string::npos);
}

TEST(DriverProcess, ErrorRunDoesNotWaitWithoutATerminal) {
  ProgDir dir;
  auto r = run_kaldo_process(dir, "MISSING");
  EXPECT_EQ(r.code, 1);
  // The prompt is still printed, but without a terminal nothing may wait for a key, or the test
  // would hang here.
  EXPECT_EQ(after_header(r.screen), std::string("file sorgente non trovato\n\n") + kPrompt);
  EXPECT_EQ(r.errors, "kaldo: MISSING.TME: cannot open: No such file or directory\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);  // KALDO.OVL
}

TEST(DriverProcess, KeyWaitTakesOneByteFromAPipe) {
  ProgDir dir;
  dir.write("keys", "xy");
  // The third argument raises error 1 and there is no A.TME, so the run fails and reaches its key
  // wait with "xy" as standard input.
  auto r = run_kaldo_process(dir, "A B C", (dir.path / "keys").string());
  EXPECT_EQ(r.code, 1);
}

// Pass 1 may end at an END inside an included file; pass 2 still starts at
// the start of the main source and compiles its own CODE section.
TEST(Driver, EndInAnIncludedFileStillCompilesTheMainSource) {
  TempDir dir;
  dir.write("KALDO.OVL", "PRINT 1 H80\nCLS 1 HC0\n");
  dir.write("PROG.TME", "#CODE\n#CODE\nPRINT\n#INCLUDE \"TAIL.TMC\"\n");
  dir.write("TAIL.TMC", "CLS\n#END\n");
  auto r = run_kaldo(dir, {"PROG", "/l"});
  EXPECT_EQ(r.code, 0) << r.screen;
  std::string tma = dir.read("PROG.TMA");
  // Two records of 5 bytes, then the trailer of 390.
  ASSERT_EQ(tma.size(), 10u + 390u);
  EXPECT_EQ(tma.substr(0, 10), std::string("\x05\x0a\x00\x80\x0d\x05\x14\x00\xc0\x0d", 10));
  // The END inside TAIL.TMC stops the pass, so no '#ENDINCLUDE line follows.
  EXPECT_EQ(dir.read("PROG.TXT"),
            "10 PRINT \r\n\r\n\r\n'* * * * * inclusione file \"TAIL.TMC\" * * * * *\r\n\r\n20 CLS \r\n");
}

}  // namespace
