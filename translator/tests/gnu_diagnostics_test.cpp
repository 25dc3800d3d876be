// Errors as FILE:LINE:COLUMN lines (--diagnostics=gnu, KALDO_DIAGNOSTICS):
// the place of each, the errors without a place, the option itself, and
// the screen left as it is.
#include "gnu_diagnostics.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using kaldo_test::TempDir;

// The code starts at -1, which differs from the exit code 1 that the tests expect of a failed run.
struct GnuRun {
  int code = -1;
  std::string screen;
  std::string lines;  // the lines of standard error that report an error
};

// A whole translation in-process, in dir.
GnuRun run_with_lines(const TempDir& dir, const std::vector<std::string>& args) {
  // The translator runs inside the test process, so it sees the environment variables that a test
  // sets with setenv.
  kaldo_test::RunResult run = kaldo_test::run_kaldo(dir, args);
  GnuRun r{run.code, run.screen, {}};
  std::size_t start = 0;
  // Only text up to an LF counts as a line; a last piece without one is dropped. Each line keeps
  // its LF, so the expected texts end in one too.
  for (std::size_t end; (end = run.errors.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = run.errors.substr(start, end + 1 - start);
    // Notes and other messages are left out, which lets the tests of places stay silent about
    // them.
    if (line.find(": error: ") != std::string::npos) r.lines += line;
  }
  return r;
}

const char kDecls[] = "#DECLVAR\nA\n#END\n#CODE\n";

struct PlaceCase {
  const char* name;
  std::string source;   // PROG.TME
  std::string included; // INC.TMC, when not empty
  std::string lines;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class GnuPlaces : public testing::TestWithParam<PlaceCase> {};

// The whole text of the error lines is compared, so a wrong column, a changed order or one more
// error fails the case.
TEST_P(GnuPlaces, NameTheFileLineAndColumnOfTheToken) {
  const PlaceCase& c = GetParam();
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", c.source);
  if (!c.included.empty()) dir.write("INC.TMC", c.included);
  GnuRun r = run_with_lines(dir, {"--diagnostics=gnu", "PROG"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines, c.lines);
}

const GnuPlaces::ParamType kCasesGnuPlacesCases[] = {
    PlaceCase{"UndeclaredName", std::string(kDecls) + "PRINT ZZ\n#END\n", "",
              "PROG.TME:5:7: error: identificatore non dichiarato [11]\n"},
    PlaceCase{"CommentLinesCount", std::string(kDecls) + "' note\n\nPRINT A; ZZ\n#END\n", "",
              "PROG.TME:7:10: error: identificatore non dichiarato [11]\n"},
    PlaceCase{"UnterminatedStringAtItsQuote", std::string(kDecls) + "  PRINT \"AB\n#END\n", "",
              "PROG.TME:5:9: error: costante stringa non terminata da virgolette [17]\n"},
    PlaceCase{"TokenOnAContinuationLine",
              std::string(kDecls) + "PRINT A;\n& ZZ\nPRINT YY\n#END\n", "",
              "PROG.TME:6:3: error: identificatore non dichiarato [11]\n"
              "PROG.TME:7:7: error: identificatore non dichiarato [11]\n"},
    PlaceCase{"TokenRightAfterTheAmpersand", std::string(kDecls) + "PRINT A;\n&ZZ\n#END\n", "",
              "PROG.TME:6:2: error: identificatore non dichiarato [11]\n"},
    PlaceCase{"TokenBeforeTheContinuation", std::string(kDecls) + "PRINT ZZ;\n& A\n#END\n", "",
              "PROG.TME:5:7: error: identificatore non dichiarato [11]\n"},
    // Raised in pass 1 and again in pass 2.
    PlaceCase{"NoTokenOnTheLineGivesTheLineEnd", std::string(kDecls) + "   _\n#END\n", "",
              "PROG.TME:5:5: error: prevista costante [23]\n"
              "PROG.TME:5:5: error: prevista costante [23]\n"},
    PlaceCase{"InTheIncludedFile",
              std::string(kDecls) + "PRINT A\n#INCLUDE \"INC.TMC\"\nPRINT ZZ\n#END\n",
              "' shared\nPRINT QQ\n#ENDINCLUDE\n",
              "INC.TMC:2:7: error: identificatore non dichiarato [11]\n"
              "PROG.TME:7:7: error: identificatore non dichiarato [11]\n"},
    PlaceCase{"AnIncludedFileThatIsMissingIsTheIncludeLine",
              std::string(kDecls) + "PRINT A\n#INCLUDE \"NONE.TMC\"\n#END\n", "",
              "PROG.TME:6:10: error: file da includere non trovato [28]\n"}
};
// The case name becomes part of the test name, so it must be unique in the suite and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GnuPlaces, ::testing::ValuesIn(kCasesGnuPlacesCases),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// An error that belongs to no source line has the program name where the file, line and column
// would be.
TEST(GnuDiagnostics, ErrorsWithoutAPlaceNameTheProgram) {
  TempDir dir;
  dir.write("PROG.TME", std::string(kDecls) + "#END\n");
  // Error 7: the keyword file named by KALDO_OVL is missing.
  const std::string missing = (dir.path / "NONE.OVL").string();
  ::setenv("KALDO_OVL", missing.c_str(), 1);
  // The variable holds for the whole process, so it is removed after this run; otherwise later
  // runs in this process would miss their keyword file too.
  GnuRun r = run_with_lines(dir, {"--diagnostics=gnu", "PROG", "/l", "/s"});
  EXPECT_EQ(r.lines,
            "kaldo: error: troppi argomenti - ignorati [1]\n"
            "kaldo: error: nel file delle parole chiave [7]\n");
  ::unsetenv("KALDO_OVL");
  // No keywords were added to this folder, yet the missing source is the one error expected.
  r = run_with_lines(dir, {"--diagnostics=gnu", "NONE"});
  EXPECT_EQ(r.lines, "kaldo: error: file sorgente non trovato [2]\n");
}

// The source is asked for as "prog" and the include as "Inc.Tmc", but the message shows inc.tmc,
// the spelling found in the folder. The option also works after the program name.
TEST(GnuDiagnostics, FileNamesAreTheNamesOnDisk) {
  TempDir dir;
  dir.add_keywords();
  dir.write("prog.tme", std::string(kDecls) + "#INCLUDE \"Inc.Tmc\"\n#END\n");
  dir.write("inc.tmc", "PRINT ZZ\n#ENDINCLUDE\n");
  GnuRun r = run_with_lines(dir, {"prog", "--diagnostics=gnu"});
  EXPECT_EQ(r.lines, "inc.tmc:1:7: error: identificatore non dichiarato [11]\n");
}

// The folder part is repeated as it was given, relative or absolute, and the file part comes from
// the disk: "prog" is reported as PROG.TME. An included file named without a folder is reported
// with the folder of the main file.
TEST(GnuDiagnostics, FileNamesKeepTheFolderAsTyped) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "src");
  dir.add_keywords();
  dir.write("src/PROG.TME", std::string(kDecls) + "PRINT ZZ\n#INCLUDE \"INC.TMC\"\n#END\n");
  dir.write("src/INC.TMC", "PRINT QQ\n#ENDINCLUDE\n");
  // The keyword file is put next to the source as well, so both folders hold one.
  std::filesystem::copy_file(dir.path / "KALDO.OVL", dir.path / "src" / "KALDO.OVL");
  EXPECT_EQ(run_with_lines(dir, {"--diagnostics=gnu", "src/PROG"}).lines,
            "src/PROG.TME:5:7: error: identificatore non dichiarato [11]\n"
            "src/INC.TMC:1:7: error: identificatore non dichiarato [11]\n");
  std::string absolute = (dir.path / "src").string() + "/";
  EXPECT_EQ(run_with_lines(dir, {"--diagnostics=gnu", absolute + "prog"}).lines,
            absolute + "PROG.TME:5:7: error: identificatore non dichiarato [11]\n" + absolute +
                "INC.TMC:1:7: error: identificatore non dichiarato [11]\n");
}

// The option adds lines to standard error and must change nothing else: screen, listing and exit
// code are compared with those of a run without it.
TEST(GnuDiagnostics, TheScreenStaysAsItIsWithoutTheOption) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", std::string(kDecls) + "PRINT ZZ\n#END\n");
  GnuRun plain = run_with_lines(dir, {"PROG", "/l"});
  // The second run writes PROG.TXT again, so the first listing is read before it.
  std::string listing = dir.read("PROG.TXT");
  GnuRun gnu = run_with_lines(dir, {"PROG", "--diagnostics=gnu", "/l"});
  EXPECT_EQ(plain.lines, "");
  // Without this check the comparisons below would also pass if the option had no effect.
  EXPECT_NE(gnu.lines, "");
  EXPECT_EQ(gnu.screen, plain.screen);
  EXPECT_EQ(dir.read("PROG.TXT"), listing);
  EXPECT_EQ(gnu.code, plain.code);
}

// The three runs cover a valid value, an invalid value overruled by the option, and an empty
// value, which counts as no setting.
TEST(GnuDiagnostics, TheEnvironmentSetsItAndTheOptionWins) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", std::string(kDecls) + "PRINT ZZ\n#END\n");
  ::setenv("KALDO_DIAGNOSTICS", "gnu", 1);
  GnuRun from_env = run_with_lines(dir, {"PROG"});
  ::setenv("KALDO_DIAGNOSTICS", "bogus", 1);
  // The invalid value must not lead to a usage error here, since the option decides before the
  // variable matters.
  GnuRun option_wins = run_with_lines(dir, {"PROG", "--diagnostics=gnu"});
  ::setenv("KALDO_DIAGNOSTICS", "", 1);
  GnuRun empty_env = run_with_lines(dir, {"PROG"});
  ::unsetenv("KALDO_DIAGNOSTICS");
  EXPECT_EQ(from_env.lines, "PROG.TME:5:7: error: identificatore non dichiarato [11]\n");
  EXPECT_EQ(option_wins.lines, from_env.lines);
  EXPECT_EQ(empty_env.lines, "");
}

// The format name must be exactly "gnu": "GNU" is refused, and so are an empty value and the bare
// option. An empty value is thus an error in the option but not in the environment variable.
TEST(GnuDiagnostics, AnUnknownFormatIsAUsageErrorBeforeAnythingIsRead) {
  struct Case {
    const char* args;
    const char* env;
  };
  for (const Case& c : {Case{"--diagnostics=xml PROG", ""}, Case{"--diagnostics PROG", ""},
                        Case{"--diagnostics= PROG", ""}, Case{"PROG /l --diagnostics=GNU", ""},
                        Case{"PROG", "KALDO_DIAGNOSTICS=xml"}}) {
    // Each case has its own folder, so an output file left by one could not affect the check of
    // the next.
    TempDir dir;
    dir.write("PROG.TME", std::string(kDecls) + "#END\n");
    kaldo_test::RunResult r = kaldo_test::run_kaldo_process(dir, c.args, "/dev/null", c.env);
    std::string what = std::string(c.env) + " " + c.args;
    EXPECT_EQ(r.code, 1) << what;
    // A result of 0 from rfind with start 0 means that the text begins with "kaldo: ".
    EXPECT_EQ(r.errors.rfind("kaldo: ", 0), 0u) << what;
    EXPECT_EQ(r.screen, "") << what;
    // No output file shows that the run stopped before translating, although the source itself is
    // valid.
    EXPECT_FALSE(dir.exists("PROG.TMA")) << what;
  }
}

// ---- Notes ------------------------------------------------------------

// The lines of standard error that report an error or a note.
std::string error_and_note_lines(const std::string& errors) {
  // Errors and notes stay in the order they were written, so the comparison also proves that a
  // note comes right after its error.
  std::string lines;
  std::size_t start = 0;
  for (std::size_t end; (end = errors.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = errors.substr(start, end + 1 - start);
    if (line.find(": error: ") != std::string::npos || line.find(": note: ") != std::string::npos)
      lines += line;
  }
  return lines;
}

// Two suites share this type. In IrregularEnd the keywords field holds the text of INC.TMC instead
// of a keyword table.
struct NoteCase {
  const char* name;
  std::string keywords;  // KALDO.OVL; empty: the shipped one
  std::string source;
  std::string lines;     // errors and notes with --diagnostics=gnu
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class DirectiveSpellingNote : public testing::TestWithParam<NoteCase> {};

// Error 12 comes up for a directive name used in a program line. The note is added if the keyword
// table has that name in any letter case, and it has the same place as the error.
TEST_P(DirectiveSpellingNote, FollowsError12WhenTheTableHoldsTheKeyword) {
  const NoteCase& c = GetParam();
  TempDir dir;
  if (c.keywords.empty())
    dir.add_keywords();
  else
    dir.write("KALDO.OVL", c.keywords);
  dir.write("PROG.TME", c.source);
  kaldo_test::RunResult r = kaldo_test::run_kaldo(dir, {"--diagnostics=gnu", "PROG"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(error_and_note_lines(r.errors), c.lines);
}

// PRINT is here so that the test lines have a valid keyword to start with. IF and ENDPROC are left
// out on purpose, for the case where a directive name has no keyword to suggest.
const char kEveryDirectiveTable[] =
    "PRINT 1 128\n"
    "CODE 1 129\n"         // spelled as the directive: suggested with a capital first letter
    "Page 1 130\n"         // spelled otherwise: suggested as the table spells it
    "procedure 1 131\n"
    "EndIf 1 132\n"
    "declvar 1 133\n";

// The suggested spelling must differ from the directive's own, or following it would give the same
// error again. So CODE becomes Code and procedure becomes Procedure, while Page, EndIf and declvar
// are shown just as the table has them. The first name in a note is the one typed in the source.
const DirectiveSpellingNote::ParamType kCasesDirectiveSpellingNoteCases[] = {
    NoteCase{"IfAndEndOfTheShippedTable", "",
             std::string(kDecls) + "IF A < 10 THEN PRINT A\nA = 1: END\n#END\n",
             "PROG.TME:5:1: error: bug interno [12]\n"
             "PROG.TME:5:1: note: IF is a directive name; the keyword is written If\n"
             "PROG.TME:6:8: error: bug interno [12]\n"
             "PROG.TME:6:8: note: END is a directive name; the keyword is written End\n"},
    NoteCase{"EveryDirectiveNameTheTableHolds", kEveryDirectiveTable,
             std::string(kDecls) + "PRINT CODE; PAGE\nPRINT procedure ENDIF DECLVAR\n#END\n",
             "PROG.TME:5:7: error: bug interno [12]\n"
             "PROG.TME:5:7: note: CODE is a directive name; the keyword is written Code\n"
             "PROG.TME:5:13: error: bug interno [12]\n"
             "PROG.TME:5:13: note: PAGE is a directive name; the keyword is written Page\n"
             "PROG.TME:6:7: error: bug interno [12]\n"
             "PROG.TME:6:7: note: procedure is a directive name; the keyword is written "
             "Procedure\n"
             "PROG.TME:6:17: error: bug interno [12]\n"
             "PROG.TME:6:17: note: ENDIF is a directive name; the keyword is written EndIf\n"
             "PROG.TME:6:23: error: bug interno [12]\n"
             "PROG.TME:6:23: note: DECLVAR is a directive name; the keyword is written "
             "declvar\n"},
    // No keyword of that name: the error alone.
    NoteCase{"DirectiveNamesThatAreNoKeyword", kEveryDirectiveTable,
             std::string(kDecls) + "PRINT IF ENDPROC\n#END\n",
             "PROG.TME:5:7: error: bug interno [12]\n"
             "PROG.TME:5:10: error: bug interno [12]\n"},
    NoteCase{"OnAContinuationLine", "", std::string(kDecls) + "PRINT A;\n&  END\n#END\n",
             "PROG.TME:6:4: error: bug interno [12]\n"
             "PROG.TME:6:4: note: END is a directive name; the keyword is written End\n"}
};
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectiveSpellingNote, ::testing::ValuesIn(kCasesDirectiveSpellingNoteCases),
    [](const testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

// Three runs of one source: without options the note alone is on standard error, with /l nothing
// is, and with /l and the gnu option the error and the note both are.
TEST(DirectiveSpellingNote, WithoutTheOptionIsOnStandardErrorWhenNoListingIsMade) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", std::string(kDecls) + "IF A < 10 THEN PRINT A\n#END\n");
  const std::string note = "PROG.TME:5:1: note: IF is a directive name; the keyword is written If\n";
  kaldo_test::RunResult plain = kaldo_test::run_kaldo(dir, {"PROG"});
  EXPECT_EQ(plain.errors, note);
  // The later runs write PROG.TMA again, so its content is kept here for the comparison at the
  // end.
  std::string files = dir.read("PROG.TMA");
  // The listing shows the error: the note stays off standard error then.
  kaldo_test::RunResult listed = kaldo_test::run_kaldo(dir, {"PROG", "/l"});
  EXPECT_EQ(listed.errors, "");
  kaldo_test::RunResult gnu = kaldo_test::run_kaldo(dir, {"PROG", "/l", "--diagnostics=gnu"});
  EXPECT_EQ(gnu.errors, "PROG.TME:5:1: error: bug interno [12]\n" + note);
  // The screen and the program are those of a run without the note.
  EXPECT_EQ(gnu.screen, listed.screen);
  // In the plain run the error itself is shown on the screen, which is why standard error holds
  // just the note.
  EXPECT_NE(plain.screen.find("Errore: bug interno\n"), std::string::npos);
  EXPECT_EQ(dir.read("PROG.TMA").substr(0, 7), files.substr(0, 7));
}

// ---- The irregular end --------------------------------------------------

class IrregularEnd : public testing::TestWithParam<NoteCase> {};

// The message must stay on the screen as well as appear among the gnu lines. The place is the last
// line of whichever file ran out, main or included, and the note names the likely cause.
TEST_P(IrregularEnd, IsAnErrorAtTheLastLineOfTheFileThatRanOutWithItsLikelyCause) {
  const NoteCase& c = GetParam();
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", c.source);
  if (!c.keywords.empty()) dir.write("INC.TMC", c.keywords);  // the included file here
  kaldo_test::RunResult r = kaldo_test::run_kaldo(dir, {"--diagnostics=gnu", "PROG"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.screen.find("Raggiunta la fine del file sorgente in modo irregolare\n"),
            std::string::npos);
  EXPECT_EQ(error_and_note_lines(r.errors), c.lines);
}

// This message ends without a number in brackets, unlike the other errors in these tests. The
// cases put the place in front of it.
const char kRanOut[] = "error: Raggiunta la fine del file sorgente in modo irregolare\n";

const IrregularEnd::ParamType kCasesIrregularEndCases[] = {
    NoteCase{"NoFinalEnd", "", std::string(kDecls) + "PRINT A\n",
             std::string("PROG.TME:5:1: ") + kRanOut +
                 "PROG.TME:5:1: note: no #END ends the program; it is the source's last line\n"},
    NoteCase{"NoFinalEndNorLineEnd", "", std::string(kDecls) + "PRINT A\n' end",
             std::string("PROG.TME:6:1: ") + kRanOut +
                 "PROG.TME:6:1: note: no #END ends the program; it is the source's last line\n"},
    NoteCase{"IncludedFileWithoutEndinclude", "PRINT A\n\n",
             std::string(kDecls) + "#INCLUDE \"INC.TMC\"\n#END\n",
             std::string("INC.TMC:2:1: ") + kRanOut +
                 "INC.TMC:2:1: note: no #ENDINCLUDE ends this included file; it is the "
                 "included file's last line, not a line of the main file\n"},
    NoteCase{"EndincludeInTheMainFile", "PRINT A\n",
             std::string(kDecls) + "#INCLUDE \"INC.TMC\"\n#ENDINCLUDE\n#END\n",
             std::string("INC.TMC:1:1: ") + kRanOut +
                 "INC.TMC:1:1: note: no #ENDINCLUDE ends this included file; it is the "
                 "included file's last line, not a line of the main file\n"},
    // A comment line is no line that pass 2 passes over.
    NoteCase{"CodeOnTheFirstLine", "", "' hello\n#CODE\nPRINT 1\n#END\n",
             std::string("PROG.TME:4:1: ") + kRanOut +
                 "PROG.TME:2:1: note: #CODE on the first line is passed over; put a "
                 "declaration block before it\n"},
    NoteCase{"NoCode", "", "#DECLVAR\nA\n#END\n#END\n",
             std::string("PROG.TME:4:1: ") + kRanOut +
                 "PROG.TME:4:1: note: no #CODE after the first line starts the program "
                 "lines\n"},
    NoteCase{"EndUsedUpByADeclvarBlockAfterCode", "",
             std::string(kDecls) + "PRINT A\n#DECLVAR\nB\nEND\n#END\n",
             std::string("PROG.TME:9:1: ") + kRanOut +
                 "PROG.TME:9:1: note: no #END after #CODE; an #END that closes a #DECLVAR "
                 "block or a false #IF after #CODE does not end the program\n"}
};
INSTANTIATE_TEST_SUITE_P(
    Cases, IrregularEnd, ::testing::ValuesIn(kCasesIrregularEndCases),
    [](const testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

// Unlike the note on a directive name, the note on an irregular end is not written to standard
// error by default.
TEST(IrregularEnd, WithoutTheOptionStandardErrorStaysEmpty) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", std::string(kDecls) + "PRINT A\n");
  kaldo_test::RunResult r = kaldo_test::run_kaldo(dir, {"PROG"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "");
}

// ---- One mistake, one error ---------------------------------------------

// The error numbers of the gnu lines, in order.
std::vector<int> reported_numbers(const std::string& errors) {
  // The number is read from behind " [", and atoi stops at the closing bracket. Stepping on by one
  // keeps the search from finding the same bracket again.
  std::vector<int> numbers;
  for (std::size_t at = 0; (at = errors.find(" [", at)) != std::string::npos; ++at)
    numbers.push_back(std::atoi(errors.c_str() + at + 2));
  return numbers;
}

struct MistakeCase {
  const char* name;
  std::string source;
  std::vector<int> numbers;
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

class OneMistake : public testing::TestWithParam<MistakeCase> {};

// The full list of numbers is compared in order, so a second error for the same mistake fails the
// case. The complete error text is shown on failure.
TEST_P(OneMistake, GivesTheErrorsTheTranslatorHasAlwaysGivenAndNoCheckOfOursBesides) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", GetParam().source);
  kaldo_test::RunResult r = kaldo_test::run_kaldo(dir, {"--diagnostics=gnu", "PROG"});
  EXPECT_EQ(reported_numbers(r.errors), GetParam().numbers) << r.errors;
}

// The cases below use this string while they are built, so it must be defined before them: globals
// in one source file are initialised in the order they are written.
const std::string kLong(130, 'X');

// The number cases differ in value, not in length: forty ones are too large and give 22, while 39
// zeros and a 7 have the small value 7 and give 36. The long string is reported twice in
// LongDeclaredString because it stands in two places, the declaration and the PRINT line. The
// plain 10 gives 32 twice, once for each digit.
const OneMistake::ParamType kCasesOneMistakeCases[] = {
    // Too large: 22, not 36 for the digits cut besides.
    MistakeCase{"NumberOfFortyDigits",
                std::string(kDecls) + "PRINT _" + std::string(40, '1') + "\n#END\n", {22}},
    MistakeCase{"NumberOfFortyDigitsOfSmallValue",
                std::string(kDecls) + "PRINT _" + std::string(39, '0') + "7\n#END\n", {36}},
    // Unclosed: 17, not 35 for its length besides.
    MistakeCase{"LongStringWithoutItsQuote",
                std::string(kDecls) + "PRINT \"" + kLong + "\n#END\n", {17}},
    // Too long for a constant: 20 tells it; 35 is for program lines.
    MistakeCase{"LongDeclaredString",
                "#DECLCONST\nT$ \"" + kLong + "\"\n#END\n#CODE\nPRINT \"" + kLong + "\"\n#END\n",
                {20, 35}},
    // Described so, and kept: 17 then 19; 32 for each digit.
    MistakeCase{"DeclaredStringWithoutItsQuote", "#DECLCONST\nT$ \"ABC\n#END\n#CODE\n#END\n",
                {17, 19}},
    MistakeCase{"PlainNumberInAnExpression", "#DECLCONST\nK = 10\n#END\n#CODE\n#END\n",
                {32, 32}}
};
INSTANTIATE_TEST_SUITE_P(
    Cases, OneMistake, ::testing::ValuesIn(kCasesOneMistakeCases),
    [](const testing::TestParamInfo<MistakeCase>& info) { return std::string(info.param.name); });

}  // namespace
