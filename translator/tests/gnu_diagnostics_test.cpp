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

struct GnuRun {
  int code = -1;
  std::string screen;
  std::string lines;  // the lines of standard error that report an error
};

// A whole translation in-process, in dir.
GnuRun run_with_lines(const TempDir& dir, const std::vector<std::string>& args) {
  kaldo_test::RunResult run = kaldo_test::run_kaldo(dir, args);
  GnuRun r{run.code, run.screen, {}};
  std::size_t start = 0;
  for (std::size_t end; (end = run.errors.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = run.errors.substr(start, end + 1 - start);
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

INSTANTIATE_TEST_SUITE_P(
    Cases, GnuPlaces,
    testing::Values(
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
                  "PROG.TME:6:10: error: file da includere non trovato [28]\n"}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(GnuDiagnostics, ErrorsWithoutAPlaceNameTheProgram) {
  TempDir dir;
  dir.write("PROG.TME", std::string(kDecls) + "#END\n");
  // Error 7: the keyword file named by KALDO_OVL is missing.
  const std::string missing = (dir.path / "NONE.OVL").string();
  ::setenv("KALDO_OVL", missing.c_str(), 1);
  GnuRun r = run_with_lines(dir, {"--diagnostics=gnu", "PROG", "/l", "/s"});
  EXPECT_EQ(r.lines,
            "kaldo: error: troppi argomenti - ignorati [1]\n"
            "kaldo: error: nel file delle parole chiave [7]\n");
  ::unsetenv("KALDO_OVL");
  r = run_with_lines(dir, {"--diagnostics=gnu", "NONE"});
  EXPECT_EQ(r.lines, "kaldo: error: file sorgente non trovato [2]\n");
}

TEST(GnuDiagnostics, FileNamesAreTheNamesOnDisk) {
  TempDir dir;
  dir.add_keywords();
  dir.write("prog.tme", std::string(kDecls) + "#INCLUDE \"Inc.Tmc\"\n#END\n");
  dir.write("inc.tmc", "PRINT ZZ\n#ENDINCLUDE\n");
  GnuRun r = run_with_lines(dir, {"prog", "--diagnostics=gnu"});
  EXPECT_EQ(r.lines, "inc.tmc:1:7: error: identificatore non dichiarato [11]\n");
}

TEST(GnuDiagnostics, FileNamesKeepTheFolderAsTyped) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "src");
  dir.add_keywords();
  dir.write("src/PROG.TME", std::string(kDecls) + "PRINT ZZ\n#INCLUDE \"INC.TMC\"\n#END\n");
  dir.write("src/INC.TMC", "PRINT QQ\n#ENDINCLUDE\n");
  std::filesystem::copy_file(dir.path / "KALDO.OVL", dir.path / "src" / "KALDO.OVL");
  EXPECT_EQ(run_with_lines(dir, {"--diagnostics=gnu", "src/PROG"}).lines,
            "src/PROG.TME:5:7: error: identificatore non dichiarato [11]\n"
            "src/INC.TMC:1:7: error: identificatore non dichiarato [11]\n");
  std::string absolute = (dir.path / "src").string() + "/";
  EXPECT_EQ(run_with_lines(dir, {"--diagnostics=gnu", absolute + "prog"}).lines,
            absolute + "PROG.TME:5:7: error: identificatore non dichiarato [11]\n" + absolute +
                "INC.TMC:1:7: error: identificatore non dichiarato [11]\n");
}

TEST(GnuDiagnostics, TheScreenStaysAsItIsWithoutTheOption) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", std::string(kDecls) + "PRINT ZZ\n#END\n");
  GnuRun plain = run_with_lines(dir, {"PROG", "/l"});
  std::string listing = dir.read("PROG.TXT");
  GnuRun gnu = run_with_lines(dir, {"PROG", "--diagnostics=gnu", "/l"});
  EXPECT_EQ(plain.lines, "");
  EXPECT_NE(gnu.lines, "");
  EXPECT_EQ(gnu.screen, plain.screen);
  EXPECT_EQ(dir.read("PROG.TXT"), listing);
  EXPECT_EQ(gnu.code, plain.code);
}

TEST(GnuDiagnostics, TheEnvironmentSetsItAndTheOptionWins) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", std::string(kDecls) + "PRINT ZZ\n#END\n");
  ::setenv("KALDO_DIAGNOSTICS", "gnu", 1);
  GnuRun from_env = run_with_lines(dir, {"PROG"});
  ::setenv("KALDO_DIAGNOSTICS", "bogus", 1);
  GnuRun option_wins = run_with_lines(dir, {"PROG", "--diagnostics=gnu"});
  ::setenv("KALDO_DIAGNOSTICS", "", 1);
  GnuRun empty_env = run_with_lines(dir, {"PROG"});
  ::unsetenv("KALDO_DIAGNOSTICS");
  EXPECT_EQ(from_env.lines, "PROG.TME:5:7: error: identificatore non dichiarato [11]\n");
  EXPECT_EQ(option_wins.lines, from_env.lines);
  EXPECT_EQ(empty_env.lines, "");
}

TEST(GnuDiagnostics, AnUnknownFormatIsAUsageErrorBeforeAnythingIsRead) {
  struct Case {
    const char* args;
    const char* env;
  };
  for (const Case& c : {Case{"--diagnostics=xml PROG", ""}, Case{"--diagnostics PROG", ""},
                        Case{"--diagnostics= PROG", ""}, Case{"PROG /l --diagnostics=GNU", ""},
                        Case{"PROG", "KALDO_DIAGNOSTICS=xml"}}) {
    TempDir dir;
    dir.write("PROG.TME", std::string(kDecls) + "#END\n");
    kaldo_test::RunResult r = kaldo_test::run_kaldo_process(dir, c.args, "/dev/null", c.env);
    std::string what = std::string(c.env) + " " + c.args;
    EXPECT_EQ(r.code, 1) << what;
    EXPECT_EQ(r.errors.rfind("kaldo: ", 0), 0u) << what;
    EXPECT_EQ(r.screen, "") << what;
    EXPECT_FALSE(dir.exists("PROG.TMA")) << what;
  }
}

}  // namespace
