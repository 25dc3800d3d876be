// The command line a newcomer types: --explain N, the warnings for
// arguments that are no switch, a long option that kaldo does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_explanations.h"
#include "error_messages.h"
#include "test_support.h"

namespace {

using kaldo_test::entries;
using kaldo_test::RunResult;
using kaldo_test::run_kaldo;
using kaldo_test::TempDir;
namespace fs = std::filesystem;

// A program with one declared variable and one PRINT line, clean in itself, so that exit codes and
// warnings in the tests below come from the arguments alone.
const char kPrintA[] = "#DECLVAR\nA\n#END\n#CODE\nPRINT A\n#END\n";

// ---- --explain N -------------------------------------------------------

bool unused(int n) { return n == 4 || n == 5 || n == 6 || n == 8 || n == 9; }

TEST(Explain, EveryNumberFrom1To40IsExplainedInEnglishWithExitCode0) {
  for (int n = 1; n <= 40; ++n) {
    // A new folder for each number, without the keyword file that the translating runs are given.
    // The later count of 0 entries thus also shows that an explanation leaves nothing on disk.
    TempDir dir;
    const std::string number = std::to_string(n);
    RunResult r = run_kaldo(dir, {"--explain", number});
    EXPECT_EQ(r.code, 0) << n;
    EXPECT_EQ(r.errors, "") << n;
    EXPECT_EQ(entries(dir.path), 0u) << n;
    // rfind with start 0 can match only at the very beginning, so this asks for a prefix, not for
    // the text somewhere in the output.
    EXPECT_EQ(r.screen.rfind("kaldo error " + number + ": ", 0), 0u) << r.screen;
    EXPECT_NE(r.screen.find("\nTo mend: "), std::string::npos) << r.screen;
    // The five unused numbers have a heading of their own and no quoted message, so they leave the
    // loop before the checks on meaning, cause and example.
    if (unused(n)) {
      EXPECT_EQ(r.screen.rfind("kaldo error " + number + ": no message\n", 0), 0u) << r.screen;
      EXPECT_NE(r.screen.find("kaldo never raises this number"), std::string::npos) << r.screen;
      continue;
    }
    // The Italian text in quotes, its English meaning, the cause, the example.
    const ErrorExplanation* e = error_explanation(n);
    // ASSERT, not EXPECT: e is dereferenced below, and a null must end the test here.
    ASSERT_NE(e, nullptr);
    // For 11 the head begins: kaldo error 11: "identificatore non dichiarato", with the English
    // meaning in brackets on the next line and then an empty line.
    std::string head = "kaldo error " + number + ": \"" + error_message(n) + "\"\n(" + e->meaning + ")\n\n";
    EXPECT_EQ(r.screen.substr(0, head.size()), head);
    EXPECT_GT(std::string(e->cause).size(), 40u) << n;
    if (n == 10) continue;  // never raised: no example
    std::string example = std::string("\nExample, the fault and its mending:\n    ") + e->example[0] +
                          "\n    " + e->example[1] + "\n";
    // The example must close the output. std::min keeps the start from wrapping below 0: with 30
    // characters on the screen and an example of 50, the start is 0 and the comparison fails
    // normally instead of substr throwing.
    EXPECT_EQ(r.screen.substr(r.screen.size() - std::min(r.screen.size(), example.size())), example);
    // The left side is made a std::string so that the texts are compared, not two pointers. Fault
    // and mending must differ.
    EXPECT_NE(std::string(e->example[0]), e->example[1]) << n;
  }
}

TEST(Explain, TheTextIsWrappedAt76Columns) {
  for (int n = 1; n <= 40; ++n) {
    // The result is dereferenced for all of 1 to 40, the unused numbers too, so each of them needs
    // an entry.
    std::string text = explanation_text(*error_explanation(n));
    std::size_t start = 0;
    // Steps from newline to newline; the newline itself is not counted in the width. In "ab\ncd\n"
    // the ends are 2 and 5 and both widths are 2. Text after a last newline would not be measured.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 76u) << n << ": " << text.substr(start, end - start);
  }
}

TEST(Explain, TheEqualsFormGivesTheSameText) {
  TempDir dir;
  EXPECT_EQ(run_kaldo(dir, {"--explain=12"}).screen, run_kaldo(dir, {"--explain", "12"}).screen);
  EXPECT_EQ(run_kaldo(dir, {"--explain=12"}).code, 0);
}

TEST(Explain, AnUnknownNumberIsAUsageErrorWithExitCode2) {
  // 0 and 41 lie just outside the range, "12x" has a valid number with a tail, and 99999999999
  // does not fit in 32 bits. An empty argument and a missing one are separate cases.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--explain", "0"}, {"--explain", "41"}, {"--explain", "-1"}, {"--explain", "abc"},
           {"--explain", "12x"}, {"--explain", ""}, {"--explain"}, {"--explain="},
           {"--explain", "99999999999"}}) {
    TempDir dir;
    RunResult r = run_kaldo(dir, args);
    std::string what = args.size() > 1 ? args[0] + " '" + args[1] + "'" : args[0];
    EXPECT_EQ(r.code, 2) << what;
    EXPECT_EQ(r.screen, "") << what;
    EXPECT_EQ(r.errors.rfind("kaldo: ", 0), 0u) << what;
    EXPECT_NE(r.errors.find("1 to 40"), std::string::npos) << what;
    EXPECT_NE(r.errors.find("\nusage: kaldo NAME [/l | /s]\n"), std::string::npos) << what;
    EXPECT_EQ(entries(dir.path), 0u) << what;
  }
  TempDir dir;
  // The first line is 55 characters long with its newline, so the cut leaves out the usage text
  // that follows it.
  EXPECT_EQ(run_kaldo(dir, {"--explain", "41"}).errors.substr(0, 55),
            "kaldo: no error numbered '41'; the numbers are 1 to 40\n");
}

TEST(Explain, TheHelpNamesIt) {
  TempDir dir;
  RunResult r = run_kaldo(dir, {"--help"});
  EXPECT_NE(r.screen.find("       kaldo --explain N\n"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("  --explain N  error N in English"), std::string::npos) << r.screen;
}

// ---- Arguments that are no switch --------------------------------------

struct NoSwitchCase {
  const char* name;
  // What follows PROG on the command line.
  std::vector<std::string> args;
  std::string warnings;  // standard error
  // Whether PROG.TXT must exist after the run.
  bool listing;
};

// Found by googletest through the parameter's namespace; failures then show the case name instead
// of the raw bytes of the struct.
void PrintTo(const NoSwitchCase& c, std::ostream* os) { *os << c.name; }

class NoSwitch : public testing::TestWithParam<NoSwitchCase> {};

TEST_P(NoSwitch, IsNamedOnStandardErrorAndHandledAsBefore) {
  const NoSwitchCase& c = GetParam();
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", kPrintA);
  std::vector<std::string> args{"PROG"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult r = run_kaldo(dir, args);
  EXPECT_EQ(r.errors, c.warnings);
  EXPECT_EQ(dir.exists("PROG.TXT"), c.listing);
  // A second argument after the name is already one too many: the run reports it and ends with 1,
  // yet still translates. With /l /s there is no warning, the listing is made and the code is 1.
  bool too_many = c.args.size() > 1;
  EXPECT_EQ(r.code, too_many ? 1 : 0);
  EXPECT_EQ(r.screen.find("troppi argomenti - ignorati") != std::string::npos, too_many);
}

std::string warning(const std::string& arg, const std::string& meant) {
  return "kaldo: warning: '" + arg + "' is not a switch (did you mean " + meant + "?)\n";
}

// A dash or a capital form of a switch is answered with that one switch, anything else with both.
// A refused form has no effect, so -l gives no listing. Several are warned of one by one, in the
// order typed.
const NoSwitch::ParamType kCasesNoSwitchCases[] = {
    NoSwitchCase{"DashL", {"-l"}, warning("-l", "/l"), false},
    NoSwitchCase{"CapitalL", {"/L"}, warning("/L", "/l"), false},
    NoSwitchCase{"DashCapitalL", {"-L"}, warning("-L", "/l"), false},
    NoSwitchCase{"DashS", {"-s"}, warning("-s", "/s"), false},
    NoSwitchCase{"CapitalS", {"/S"}, warning("/S", "/s"), false},
    NoSwitchCase{"AnyOther", {"/x"}, warning("/x", "/l or /s"), false},
    NoSwitchCase{"AWord", {"list"}, warning("list", "/l or /s"), false},
    NoSwitchCase{"ALongOptionAfterTheName", {"--foo"}, warning("--foo", "/l or /s"), false},
    NoSwitchCase{"Empty", {""}, warning("", "/l or /s"), false},
    NoSwitchCase{"Switches", {"/l"}, "", true},
    NoSwitchCase{"ThirdArgumentIsError1AndWarnedToo", {"/l", "-s"}, warning("-s", "/s"), true},
    NoSwitchCase{"ThirdArgumentThatIsASwitch", {"/l", "/s"}, "", true},
    NoSwitchCase{"EveryOneAfterTheName", {"-l", "/x", "/S"},
               warning("-l", "/l") + warning("/x", "/l or /s") + warning("/S", "/s"),
               false}
};
// The name becomes part of the test's name, so it must be unique within the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoSwitch, ::testing::ValuesIn(kCasesNoSwitchCases),
    [](const testing::TestParamInfo<NoSwitchCase>& info) { return std::string(info.param.name); });

// ---- A long option kaldo does not know ---------------------------------

TEST(UnknownOption, IsAUsageErrorWithExitCode2AndMakesNoFile) {
  // --helpme and --versions begin like known options and must still be refused: a matching
  // beginning is not enough.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--foo"}, {"--FOO", "/l"}, {"--"}, {"--lista"}, {"--helpme"}, {"--versions"}}) {
    TempDir dir;
    dir.add_keywords();
    dir.write("PROG.TME", kPrintA);
    // With this file in place, --FOO could be taken for a program name; the run must treat it as
    // an option all the same.
    dir.write("--FOO.TME", kPrintA);
    RunResult r = run_kaldo(dir, args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_EQ(r.screen, "") << args[0];  // no banner
    EXPECT_EQ(r.errors, "kaldo: unknown option '" + args[0] +
                            "'\n"
                            "usage: kaldo NAME [/l | /s]\n"
                            "       kaldo --diagnostics=gnu NAME [/l | /s]\n"
                            "       kaldo --explain N\n"
                            "       kaldo --help | -h | --version\n"
                            "Try 'kaldo --help' for more information.\n");
    // The three are the keyword file and the two sources written above, so the refused run added
    // nothing.
    EXPECT_EQ(entries(dir.path), 3u) << args[0];
  }
}

// The counterpart of the refusals: a known long option before the name passes without a message
// and the output file is made.
TEST(UnknownOption, TheDiagnosticsOptionStaysAnOption) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", kPrintA);
  RunResult r = run_kaldo(dir, {"--diagnostics=gnu", "PROG"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(dir.exists("PROG.TMA"));
}

}  // namespace
