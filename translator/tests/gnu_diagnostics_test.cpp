// Errors as FILE:LINE:COLUMN lines (--diagnostics=gnu, KALDO_DIAGNOSTICS):
// the place of each, the errors without a place, the option itself, and
// the screen left as it is.
#include "gnu_diagnostics.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;
using kaldo_test::ScopedCwd;
using kaldo_test::TempDir;

struct GnuRun {
  int code = -1;
  std::string screen;
  std::string lines;  // what went to the diagnostics stream
};

// A whole translation in-process, in dir, its diagnostics lines captured.
GnuRun run_with_lines(const TempDir& dir, const std::vector<std::string>& args) {
  ScopedCwd cwd(dir.path);
  FakeConsole screen;
  auto t = std::make_unique<Translator>(screen);
  char* buffer = nullptr;
  size_t size = 0;
  t->gnu_out = open_memstream(&buffer, &size);
  std::vector<const char*> argv{"kaldo"};
  for (const auto& a : args) argv.push_back(a.c_str());
  GnuRun r;
  r.code = kaldo_run(*t, static_cast<int>(argv.size()), argv.data());
  std::fclose(t->gnu_out);
  r.lines.assign(buffer, size);
  std::free(buffer);
  r.screen = screen.out;
  return r;
}

const char kDecls[] = "#DECLVAR\nA\n#END\n#CODE\n";

struct PlaceCase {
  const char* name;
  std::string source;   // PROG.TME
  std::string included; // INC.TMC, when not empty
  std::string lines;
};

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
        // The cut constant stays in token and is then looked up as a name.
        PlaceCase{"UnterminatedStringAtItsQuote", std::string(kDecls) + "  PRINT \"AB\n#END\n", "",
                  "PROG.TME:5:9: error: costante stringa non terminata da virgolette [17]\n"
                  "PROG.TME:5:9: error: identificatore non dichiarato [11]\n"},
        PlaceCase{"TokenOnAContinuationLine",
                  std::string(kDecls) + "PRINT A;\n& ZZ\nPRINT YY\n#END\n", "",
                  "PROG.TME:6:3: error: identificatore non dichiarato [11]\n"
                  "PROG.TME:7:7: error: identificatore non dichiarato [11]\n"},
        PlaceCase{"TokenBeforeTheContinuation", std::string(kDecls) + "PRINT ZZ;\n& A\n#END\n", "",
                  "PROG.TME:5:7: error: identificatore non dichiarato [11]\n"},
        // Raised in both passes; pass 2 cannot encode the token either.
        PlaceCase{"NoTokenOnTheLineGivesTheLineEnd", std::string(kDecls) + "   _\n#END\n", "",
                  "PROG.TME:5:5: error: prevista costante [23]\n"
                  "PROG.TME:5:5: error: prevista costante [23]\n"
                  "PROG.TME:5:5: error: bug interno [12]\n"},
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
  GnuRun r = run_with_lines(dir, {"--diagnostics=gnu", "PROG", "/l", "/s"});
  EXPECT_EQ(r.lines,
            "kaldo: error: troppi argomenti - ignorati [1]\n"
            "kaldo: error: nel file delle parole chiave [7]\n");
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
  for (const char* command : {"--diagnostics=xml PROG", "--diagnostics PROG", "--diagnostics= PROG",
                              "PROG /l --diagnostics=GNU"}) {
    TempDir dir;
    dir.write("PROG.TME", std::string(kDecls) + "#END\n");
    kaldo_test::RunResult r = kaldo_test::run_kaldo_process(dir, command);
    EXPECT_EQ(r.code, 1) << command;
    EXPECT_NE(r.screen.find("kaldo: "), std::string::npos) << command;
    EXPECT_EQ(r.screen.find("KALDO TREMIC"), std::string::npos) << command;
    EXPECT_FALSE(dir.exists("PROG.TMA")) << command;
  }
  TempDir dir;
  dir.write("PROG.TME", std::string(kDecls) + "#END\n");
  ::setenv("KALDO_DIAGNOSTICS", "xml", 1);
  kaldo_test::RunResult r = kaldo_test::run_kaldo_process(dir, "PROG");
  ::unsetenv("KALDO_DIAGNOSTICS");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.screen.find("KALDO_DIAGNOSTICS"), std::string::npos);
  EXPECT_FALSE(dir.exists("PROG.TMA"));
}

}  // namespace
