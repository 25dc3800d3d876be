/*
 * Runs the first pass over small sources and checks the symbol table, the errors, the program line
 * counter and the ways a run can end. Most tests go through Pass1, which feeds a string to pass_1
 * in a temporary folder and afterwards turns the table and the screen text into lists to compare;
 * the tables of cases hold a source with those expected lists. The last group reads fixture files,
 * mostly through the whole program in a process of its own, to check the screen, the listing and
 * the exit code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "case_names.h"
#include "diagnostics.h"
#include "directives.h"
#include "driver.h"
#include "expected_messages.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;
using kaldo_test::ScopedCwd;
using kaldo_test::TempDir;

// Pass 1 over a source text, in a folder holding the given extra files.
struct Pass1 {
  // Declaration order matters: t is built on screen and needs it to exist first.
  TempDir dir;
  FakeConsole screen;
  Translator t{screen};

  explicit Pass1(const std::string& source, const std::map<std::string, std::string>& files = {}) {
    // The extra files are those that the source may include; the source itself stays in memory and
    // is not written to the folder.
    for (const auto& [name, text] : files) dir.write(name, text);
    t.inp_fp = InStream::from_bytes(source);
    t.file_in = "PROG.TME";
    t.pass = 1;
  }
  void run() {
    // Included files are looked up by bare name, so the current folder must be the temporary one
    // while the pass runs.
    ScopedCwd cwd(dir.path);
    EXPECT_NO_THROW(pass_1(t));
  }
  void run_to_abort() {
    ScopedCwd cwd(dir.path);
    // For sources that end the run early: RunEnd is expected, and the screen and table stay
    // available for checks afterwards.
    EXPECT_THROW(pass_1(t), RunEnd);
  }

  // "kind name value scope": value is Tsym, kval or line by kind.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    // The table is filled from index 1, and usymb_idx is the last used index, so 0 means an empty
    // table. The entries come out in the order of declaration.
    for (int i = 1; i <= t.usymb_idx; ++i) {
      const tab2& e = t.us_tab[i];
      std::string value;
      if (e.typ == 'V' || e.typ == 'F') value = e.Tsym.view();
      if (e.typ == 'C' || e.typ == 'S') value = e.kval.view();
      if (e.typ == 'L' || e.typ == 'P') value = std::to_string(e.line);
      out.push_back(std::string(1, e.typ) + " " + std::string(e.id.view()) + " " + value + " " +
                    std::string(e.proc.view()));
    }
    return out;
  }

  // Error numbers in the order shown, found by their expected texts.
  std::vector<int> errors() const { return kaldo_test::error_numbers_in(screen.out); }
};

// One source with what pass 1 must make of it: table entries in order, error numbers in the order
// shown, and the counter. An empty list means that there must be none.
struct Case {
  const char* name;
  std::string source;
  std::vector<std::string> entries;
  std::vector<int> errors;
  int line_c;  // after pass 1
};

// Lets googletest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class PassOne : public ::testing::TestWithParam<Case> {};

TEST_P(PassOne, DeclaresCountsAndReports) {
  const Case& c = GetParam();
  Pass1 p(c.source);
  p.run();
  EXPECT_EQ(p.entries(), c.entries);
  EXPECT_EQ(p.errors(), c.errors) << p.screen.out;
  // The list above comes from texts found on the screen. Comparing its length with the counter
  // catches an error that was counted but not shown with a known text.
  EXPECT_EQ(p.t.err_count, static_cast<int>(c.errors.size()));
  EXPECT_EQ(p.t.line_c, c.line_c);
  EXPECT_NE(p.screen.out.find("Passata #1 completata\n"), std::string::npos);
}

// The counter starts at 10 and grows by 10 per program line; declarations leave it alone. A bare
// END closes a block, so W on the next line is already program text and gives 20. Variable numbers
// run on across scopes: after A0 in Main, X in P gets A1. A name declared twice is reported but
// entered again. Inside a procedure a variable may reuse a Main name, while a constant or label
// may not. Error 39 comes once for each faulty name position: in A, and B,,C a comma with no name
// after it, then "s" and _5.
const PassOne::ParamType kDeclarationsPassOneCases[] = {
    Case{"NamesByCommaBlankAndLine", "#DECLVAR\nALFA,BETA GAMMA\nDELTA\n#END\nPRINT\n#END\n",
         {"V ALFA A0 Main", "V BETA A1 Main", "V GAMMA A2 Main", "V DELTA A3 Main"}, {}, 20},
    Case{"RestOfTheDirectiveLineIgnored", "#DECLVAR IGNORED\n\tX\n\n' note\n#END\n#END\n",
         {"V X A0 Main"}, {}, 10},
    Case{"FastVariables", "#DECLFAST\nF1,F2\n#END\n#END\n", {"F F1 A Main", "F F2 B Main"}, {},
         10},
    Case{"BareEndEndsTheBlock", "#DECLFAST\nX Y END Z\nW\n#END\n",
         {"F X A Main", "F Y B Main"}, {}, 20},
    Case{"OtherDirectiveInBlockIsError16", "#DECLVAR\nA\n#CODE\nB\n#END\n",
         {"V A A0 Main"}, {16}, 20},
    Case{"TwiceInMainIsError15", "#DECLVAR\nX\nX\n#END\n#END\n",
         {"V X A0 Main", "V X A1 Main"}, {15}, 10},
    Case{"MainNameAgainInAProcedure",
         "#DECLVAR\nX\n#END\n#PROC P\n#DECLVAR\nX\n#END\n#ENDPROC\n#END\n",
         {"V X A0 Main", "P P 10 P", "V X A1 P"}, {}, 10},
    Case{"ConstantAndLabelInAProcedureWithAMainName",
         "#DECLVAR\nX\nY\n#END\n#PROC P\n#DECLCONST\nX = _1\n#END\n#->Y\n#ENDPROC\n#END\n",
         {"V X A0 Main", "V Y A1 Main", "P P 10 P", "C X \"1\" P", "L Y 10 P"}, {15, 15}, 10},
    Case{"NoNameInTheNamePosition", "#DECLVAR\nA,\nB,,C\n\"s\" _5 D\n#END\n#END\n",
         {"V A A0 Main", "V B A1 Main", "V C A2 Main", "V D A3 Main"}, {39, 39, 39, 39}, 10}
};
INSTANTIATE_TEST_SUITE_P(
    Declarations, PassOne, ::testing::ValuesIn(kDeclarationsPassOneCases),
    kaldo_test::case_name<Case>);

// With its two quotes this makes exactly 40 characters, the most a constant holds. It stands
// before the table because objects in one source file are built in the order written.
const std::string k38(38, 's');

// Numbers are kept as quoted text and wrap at 16 bits: 40000 - 65536 = -25536. An empty expression
// gives 0. One character over the limit is reported, and the constant keeps the first 38 with its
// quotes. After A$ the = is refused, and "x" is then met where a name should be, hence 19 and 39.
// A missing = closes the block, so L = _1 counts as a program line and the counter ends at 20.
const PassOne::ParamType kConstantsPassOneCases[] = {
    Case{"ThreeForms",
         "#DECLCONST\nK = _3 + _4\nM = K * _2\nS$ \"hello\"  T = \"12abc\"\n"
         "N = _40000\nNEG = _5 - _0\nE =\n#END\n#END\n",
         {"C K \"7\" Main", "C M \"14\" Main", "S S \"hello\" Main", "C T \"12abc\" Main",
          "C N \"-25536\" Main", "C NEG \"-5\" Main", "C E \"0\" Main"},
         {}, 10},
    Case{"ExpressionReadsDeclaredConstants", "#DECLCONST\nA = \"12\"\nB = A + _1\n#END\n#END\n",
         {"C A \"12\" Main", "C B \"13\" Main"}, {}, 10},
    Case{"FortyCharactersFit", "#DECLCONST\nL$ \"" + k38 + "\"\n#END\n#END\n",
         {"S L \"" + k38 + "\" Main"}, {}, 10},
    Case{"FortyOneAreError20", "#DECLCONST\nL = \"" + k38 + "x\"\n#END\n#END\n",
         {"C L \"" + k38 + "\" Main"}, {20}, 10},
    Case{"NoStringAfterDollarIsError19", "#DECLCONST\nA$ _5\nB$\nC = \"c\"\n#END\n#END\n",
         {"S A \"\" Main", "S B \"\" Main", "C C \"c\" Main"}, {19, 19}, 10},
    Case{"EqualsAfterDollarIsError19", "#DECLCONST\nA$ = \"x\"\nB$ \"b\"\n#END\n#END\n",
         // the string left on the line stands in a name position
         {"S A \"\" Main", "S B \"b\" Main"}, {19, 39}, 10},
    Case{"MissingEqualsIsError18AndEndsTheBlock", "#DECLCONST\nK _5\nL = _1\n#END\n",
         {}, {18}, 20},
    Case{"ConstantTwiceIsError15", "#DECLCONST\nK = _1\nK = _2\n#END\n#END\n",
         {"C K \"1\" Main", "C K \"2\" Main"}, {15}, 10},
    // A refused token after one of its own kind counts for nothing.
    Case{"RefusedTokensAfterTheirOwnKind",
         "#DECLCONST\nK = _5 + _2 _\nS = \"a\" \"b\n#END\n#DECLVAR\n_5 _\n#END\n#END\n",
         {"C K \"7\" Main", "C S \"a\" Main"}, {23, 17, 39, 23}, 10}
};
INSTANTIATE_TEST_SUITE_P(
    Constants, PassOne, ::testing::ValuesIn(kConstantsPassOneCases),
    kaldo_test::case_name<Case>);

// A label gets the number of the next program line, so labels in a row share it. #PAGE sets the
// counter to 18000 each time, not only the first: L3 and L4 both get 18000. A procedure is entered
// in its own scope, so a second P is found as a duplicate only while P is still current. In the
// first case the refused "x line counts and gives L1 20, and #PAGE after the refused _ still acts,
// giving L2 18000.
const PassOne::ParamType kLabelsAndProceduresPassOneCases[] = {
    // A line holding only a refused token is a program line; a '#'
    // after a refused token begins a directive, as in pass 2.
    Case{"RefusedFirstTokens", "#IF _1\n\"x\n#->L1\n_ #PAGE\n#->L2\nB\n#END\n",
         {"L L1 20 Main", "L L2 18000 Main"}, {17, 23}, 18010},
    Case{"LabelsInARowShareTheNextLine", "A\n#->L1\n# -> L2\nB\n#END\n",
         {"L L1 20 Main", "L L2 20 Main"}, {}, 30},
    Case{"LabelAfterPage", "A\n#PAGE\n#->L3\nB\nC\n#PAGE\n#->L4\nD\n#END\n",
         {"L L3 18000 Main", "L L4 18000 Main"}, {}, 18010},
    Case{"LabelTwiceIsError15", "#->A\n#->A\n#END\n", {"L A 10 Main", "L A 10 Main"}, {15}, 10},
    Case{"ProcedureScope", "A\n#PROC CALC\nB\n#DECLVAR\nX\n#END\n#ENDPROC\n#DECLVAR\nY\n#END\n#END\n",
         {"P CALC 20 CALC", "V X A0 CALC", "V Y A1 Main"}, {}, 30},
    Case{"SecondProcFromMainIsNotReported", "#PROC P\n#ENDPROC\n#PROC P\n#ENDPROC\n#END\n",
         {"P P 10 P", "P P 10 P"}, {}, 10},
    Case{"SecondProcWhileCurrentIsError15", "#PROC P\n#PROC P\n#END\n",
         {"P P 10 P", "P P 10 P"}, {15}, 10},
    Case{"ProcDoesNotNest", "#PROC P\n#PROC Q\n#DECLVAR\nX\n#END\n#END\n",
         {"P P 10 P", "P Q 10 Q", "V X A0 Q"}, {}, 10},
    Case{"NoNameAfterLabelOrProc", "#->\n#PROC\n#-> \"x\"\n#PROC _1\nA\n#DECLVAR\nV\n#END\n#END\n",
         {"V V A0 Main"}, {39, 39, 39, 39}, 20}
};
INSTANTIATE_TEST_SUITE_P(
    LabelsAndProcedures, PassOne, ::testing::ValuesIn(kLabelsAndProceduresPassOneCases),
    kaldo_test::case_name<Case>);

// In a skipped block nothing is declared or counted, and the missing NONE.INC is not looked for.
// Skipping has no nesting: an #IF met there is error 26 and ends the skipping, so B and C both
// count and 10 becomes 30. An #END there is error 25 and also ends it, after which B counts and
// the second #END closes the program.
const PassOne::ParamType kConditionalsPassOneCases[] = {
    Case{"FalseBlockIsSkipped",
         "#IF _0\nA\n#DECLVAR\nX END\n#->L\n#PROC P\n#PAGE\n#INCLUDE \"NONE.INC\"\n#ENDIF\nB\n#END\n",
         {}, {}, 20},
    Case{"TrueBlockIsRead", "#IF _1\nA\n#->L\n#ENDIF\nB\n#END\n", {"L L 20 Main"}, {}, 30},
    Case{"EmptyConditionIsFalse", "#IF\nA\n#ENDIF\nB\n#END\n", {}, {}, 20},
    Case{"ConditionFromAConstant", "#DECLCONST\nK = _2\n#END\n#IF K - _2\nA\n#ENDIF\nB\n#END\n",
         {"C K \"2\" Main"}, {}, 20},
    Case{"OnlyLinesBeginningWithHashAreExamined",
         "#IF _0\nA #ENDIF\n   \n# ENDIF\nB\n#END\n", {}, {}, 20},
    Case{"IfWhileSkippingIsError26", "#IF _0\nA\n#IF _1\nB\n#ENDIF\nC\n#END\n", {}, {26}, 30},
    Case{"EndWhileSkippingIsError25", "#IF _0\nA\n#END\nB\n#END\n", {}, {25}, 20},
    Case{"IfInsideATrueBlock", "#IF _1\n#IF _0\nA\n#ENDIF\nB\n#ENDIF\n#END\n", {}, {}, 20}
};
INSTANTIATE_TEST_SUITE_P(
    Conditionals, PassOne, ::testing::ValuesIn(kConditionalsPassOneCases),
    kaldo_test::case_name<Case>);

// Directive names are sensitive to case, so #declvar is unknown. In the counting case A, B and the
// joined C D are three program lines, 10 to 40; blank lines and comment lines add nothing.
const PassOne::ParamType kOtherDirectivesPassOneCases[] = {
    Case{"UnknownDirectivesAreError14", "#_5\n#FOO\n#\n#declvar\n#END\n", {}, {14, 14, 14, 14}, 10},
    Case{"DirectivesWithoutPassOneAction", "#CODE\n#ENDIF\n#procedure P\n#ENDPROC\nA\n#END\n",
         {}, {}, 20},
    Case{"ProgramLinesCount", "A\n\nB\n   \n' c\n  ' c\nC &\n&D\n#END\n", {}, {}, 40},
    Case{"RestOfAnEndLineIsIgnored", "#END ignored\n", {}, {}, 10}
};
INSTANTIATE_TEST_SUITE_P(
    OtherDirectives, PassOne, ::testing::ValuesIn(kOtherDirectivesPassOneCases),
    kaldo_test::case_name<Case>);

// Error 25 uses up the only #END, so reading goes on into the end of the input, and that stops the
// run.
TEST(PassOne, EndWhileSkippingAtTheEndOfTheInputEndsTheRun) {
  Pass1 p("#IF _0\nA\n#END\n");
  p.run_to_abort();
  EXPECT_EQ(p.errors(), std::vector<int>{25});
  EXPECT_NE(p.screen.out.find("Raggiunta la fine del file sorgente in modo irregolare\n"),
            std::string::npos);
}

TEST(PassOne, ErrorInAnExpressionConstantEndsTheRunAtOnce) {
  Pass1 p("#DECLCONST\nK = _1 <> _2\n#END\n#END\n");
  try {
    // Called directly, not through run_to_abort, because the exit code carried by the exception is
    // checked too.
    pass_1(p.t);
    ADD_FAILURE() << "pass 1 went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_EQ(p.errors(), std::vector<int>{31});
  // This end waits for no key, unlike the faults of inclusion below. The constant had not been
  // entered yet, so the table is empty.
  EXPECT_EQ(p.screen.keys, 0);
  EXPECT_EQ(p.t.usymb_idx, 0);
}

TEST(PassOne, DiagnosticShowsTheNameAndTheRestOfTheLine) {
  Pass1 p("#DECLVAR\nX, Y\nX , Z\n#END\n#END\n");
  p.run();
  // After the arrow come the token, one blank and the untouched rest of the line. The rest begins
  // with a blank itself, hence two between X and the comma.
  EXPECT_EQ(p.screen.out,
            "\nPROG.TME 3: X , Z\n-> X  , Z\nErrore: simbolo definito piu' volte\n\n"
            "Passata #1 completata\n");
}

// --- inclusion ---------------------------------------------------------------

TEST(Inclusion, LineNumbersRunAcrossTheIncludedFileAndPage) {
  // A is 10 and FIRST is 20; B takes 20, C 30, and CALC and D 40. #PAGE in the included file sets
  // 18000 for SECOND and E, and the includer goes on from there: AFTER is 18010 and F leaves
  // 18020.
  Pass1 p("A\n#->FIRST\nB\n#INCLUDE \"PART.INC\"\n#->AFTER\nF\n#END\n",
          {{"PART.INC", "C\n#PROC CALC\nD\n#ENDPROC\n#PAGE\n#->SECOND\nE\n#ENDINCLUDE\n"}});
  p.run();
  EXPECT_EQ(p.entries(), (std::vector<std::string>{"L FIRST 20 Main", "P CALC 40 CALC",
                                                   "L SECOND 18000 Main", "L AFTER 18010 Main"}));
  EXPECT_EQ(p.t.line_c, 18020);
  EXPECT_EQ(p.t.err_count, 0);
  // No includer is held once #ENDINCLUDE has been read; the file name and the source line are
  // again those of the outer file.
  EXPECT_FALSE(p.t.includer);
  EXPECT_EQ(p.t.file_included.view(), "PROG.TME");
  EXPECT_EQ(p.t.source_line, 7);
}

TEST(Inclusion, DiagnosticsNameTheFileBeingRead) {
  // The name has 12 characters, the longest accepted; 13 are refused in the faults below. Each
  // file counts its own source lines: 4 in the included one, then 3 on return.
  Pass1 p("\n#INCLUDE \"ABCDEFGH.INC\"\n#FOO\n#END\n",
          {{"ABCDEFGH.INC", "' twelve characters\n#DECLVAR\nX\nX\n#END\n#ENDINCLUDE\n"}});
  p.run();
  EXPECT_EQ(p.screen.out,
            "\nABCDEFGH.INC 4: X\n-> X \nErrore: simbolo definito piu' volte\n\n"
            "\nPROG.TME 3: #FOO\n-> FOO \nErrore: direttiva sconosciuta\n\n"
            "Passata #1 completata\n");
}

TEST(Inclusion, NameIsLookedUpIgnoringCase) {
  Pass1 p("#INCLUDE \"part.inc\"\n#END\n", {{"PART.INC", "#->IN\n#ENDINCLUDE\n"}});
  p.run();
  EXPECT_EQ(p.entries(), std::vector<std::string>{"L IN 10 Main"});
}

struct AbortCase {
  const char* name;
  std::string source;
  // Written into the folder before the run, as file name and contents.
  std::map<std::string, std::string> files;
  std::vector<int> errors;  // none: the irregular end of the input
};

std::ostream& operator<<(std::ostream& os, const AbortCase& c) { return os << c.name; }

class InclusionAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(InclusionAbort, EndsTheRunWithThePrompt) {
  const AbortCase& c = GetParam();
  Pass1 p(c.source, c.files);
  p.run_to_abort();
  const std::string prompt = "Errori - premere un tasto per proseguire\n";
  if (!c.errors.empty()) {
    EXPECT_EQ(p.errors(), c.errors);
    // With errors listed, the last message and the key prompt must be the very end of the screen:
    // nothing may follow the stop.
    std::string tail = "Errore: " + kaldo_test::message(c.errors.back()) + "\n\n" + prompt;
    // A shorter screen would make the subtraction wrap, so the test stops here instead.
    ASSERT_GE(p.screen.out.size(), tail.size());
    EXPECT_EQ(p.screen.out.substr(p.screen.out.size() - tail.size()), tail);
  } else {
    EXPECT_TRUE(p.errors().empty());
    EXPECT_NE(p.screen.out.find("Raggiunta la fine del file sorgente in modo irregolare\n"),
              std::string::npos);
  }
  // Both kinds of stop wait for one key.
  EXPECT_EQ(p.screen.keys, 1);
}

const std::string k13 = "ABCDEFGHI.INC";  // 13 characters
const std::string k14 = "ABCDEFGHIJ.INC";

// Where the name is the fault, a file of that name is there, so the error cannot come from a
// missing file: NameOf13 gives 30, not 28. B.INC exists for the same reason in Nested. The
// unterminated name is first refused as a token, 17, and then as a file name, 30. The last two
// cases list no error because their input simply ends too soon.
const InclusionAbort::ParamType kFaultsInclusionAbortCases[] = {
    AbortCase{"Nested", "#INCLUDE \"A.INC\"\n#END\n", {{"A.INC", "#INCLUDE \"B.INC\"\n"}, {"B.INC", ""}}, {27}},
    AbortCase{"NotFound", "#INCLUDE \"NONE.INC\"\n#END\n", {}, {28}},
    AbortCase{"EndincludeAlone", "#ENDINCLUDE\n#END\n", {}, {29}},
    AbortCase{"NameNotAString", "#INCLUDE PART\n#END\n", {{"PART", "#ENDINCLUDE\n"}}, {30}},
    AbortCase{"NoName", "#INCLUDE\n#END\n", {}, {30}},
    AbortCase{"NameOf13", "#INCLUDE \"" + k13 + "\"\n#END\n", {{k13, "#ENDINCLUDE\n"}}, {30}},
    AbortCase{"NameOf14", "#INCLUDE \"" + k14 + "\"\n#END\n", {{k14, "#ENDINCLUDE\n"}}, {30}},
    AbortCase{"UnterminatedName", "#INCLUDE \"PART.INC\n#END\n", {{"PART.INC", "#ENDINCLUDE\n"}}, {17, 30}},
    AbortCase{"IncludedFileWithoutEndinclude", "#INCLUDE \"A.INC\"\n#END\n", {{"A.INC", "X\n"}}, {}},
    AbortCase{"EndOfInputInABlock", "#DECLVAR\nX\n", {}, {}}
};
INSTANTIATE_TEST_SUITE_P(
    Faults, InclusionAbort, ::testing::ValuesIn(kFaultsInclusionAbortCases),
    kaldo_test::case_name<AbortCase>);

// --- whole runs of the program on fixture sources ------------------------------

// A folder with the shipped keyword file and the named fixtures.
struct FixtureRun {
  TempDir dir;
  // Copies the files, so a run writes its output beside the copies and the fixtures stay as they
  // are.
  explicit FixtureRun(std::initializer_list<const char*> fixtures) {
    dir.add_keywords();
    for (const char* name : fixtures)
      dir.write(name, kaldo_test::read_file(std::string(KALDO_FIXTURES "/decl/") + name));
  }
  std::string listing(const std::string& name) const {
    std::string text = dir.read(name), lf;
    // Drops a CR only when an LF follows it. A CR on its own is kept and makes the comparison
    // fail.
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
  }
};

bool starts_with_text(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix compares unequal and does not throw.
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(PassOneRun, DiagnosticsOnTheScreenAndInTheListing) {
  FixtureRun f({"DECLERR.TME"});
  // Name in small letters and without extension: the screen must still say DECLERR.TME.
  auto r = kaldo_test::run_kaldo_process(f.dir, "declerr /l");
  EXPECT_EQ(r.code, 1);
  std::string screen = kaldo_test::after_header(r.screen);
  EXPECT_TRUE(starts_with_text(screen,
      "\nDECLERR.TME 4: COUNT\n-> COUNT \nErrore: simbolo definito piu' volte\n\n"
      "\nDECLERR.TME 7: LIMIT = _10 + 5\n-> LIMIT \n"
      "Errore: usare '_' davanti alle costanti numeriche di compilazione\n\n"
      "\nDECLERR.TME 8: NAME$ _3\n-> NAME \nErrore: prevista costante stringa\n\n"
      "\nDECLERR.TME 10: #FOO\n-> FOO \nErrore: direttiva sconosciuta\n\n"
      "Passata #1 completata\n")) << screen;
  // Four in total, the same four as in pass 1, so the rest of the run adds no error.
  EXPECT_NE(screen.find("\nProcesso terminato - errori totali 4\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Errori - premere un tasto per proseguire\n"), std::string::npos);
  // Pass 1 lists no program line, so its error blocks open the listing.
  std::string listing = f.listing("DECLERR.TXT");
  // All four stand at 10 because declarations and directives do not move the program line counter;
  // the screen gives source lines instead.
  EXPECT_TRUE(starts_with_text(listing,
      "\nlinea 10: COUNT\n>> COUNT \nErrore: simbolo definito piu' volte\n\n"
      "\nlinea 10: LIMIT = _10 + 5\n>> LIMIT \n"
      "Errore: usare '_' davanti alle costanti numeriche di compilazione\n\n"
      "\nlinea 10: NAME$ _3\n>> NAME \nErrore: prevista costante stringa\n\n"
      "\nlinea 10: #FOO\n>> FOO \nErrore: direttiva sconosciuta\n\n")) << listing;
}

TEST(PassOneRun, WithoutListingOnlyTheScreen) {
  FixtureRun f({"DECLERR.TME"});
  auto r = kaldo_test::run_kaldo_process(f.dir, "DECLERR.TME");
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(f.dir.exists("DECLERR.TXT"));
  EXPECT_NE(r.screen.find("\nDECLERR.TME 10: #FOO\n-> FOO \nErrore: direttiva sconosciuta\n\n"),
            std::string::npos);
}

TEST(PassOneRun, BadExpressionEndsTheRunAtOnce) {
  FixtureRun f({"EXPRSTOP.TME"});
  auto r = kaldo_test::run_kaldo_process(f.dir, "EXPRSTOP /l");
  EXPECT_EQ(r.code, 1);
  // No pass message, no final count, no key prompt after the message.
  EXPECT_EQ(kaldo_test::after_header(r.screen),
            "\nEXPRSTOP.TME 2: K = _1 <= _2\n-> K  _2\nErrore: espressione errata\n\n");
  // The listing holds the error block although the run stopped at once: the early end must not
  // lose what was written.
  EXPECT_EQ(f.listing("EXPRSTOP.TXT"),
            "\nlinea 10: K = _1 <= _2\n>> K  _2\nErrore: espressione errata\n\n");
}

TEST(PassOneRun, MissingIncludedFileAborts) {
  FixtureRun f({"NOINCL.TME"});
  auto r = kaldo_test::run_kaldo_process(f.dir, "NOINCL /l");
  EXPECT_EQ(r.code, 1);
  // The heading names the file that was to be read.
  EXPECT_EQ(kaldo_test::after_header(r.screen),
            "\nMISSING.INC 1: #INCLUDE \"MISSING.INC\"\n-> \"MISSING.INC\" \n"
            "Errore: file da includere non trovato\n\n"
            "Errori - premere un tasto per proseguire\n");
  EXPECT_EQ(f.listing("NOINCL.TXT"),
            "\nlinea 10: #INCLUDE \"MISSING.INC\"\n>> \"MISSING.INC\" \n"
            "Errore: file da includere non trovato\n\n");
  // The system's reason goes to standard error, apart from the Italian message on the screen and
  // in the listing.
  EXPECT_EQ(r.errors, "kaldo: MISSING.INC: cannot open: No such file or directory\n");
}

TEST(PassOneRun, CleanDeclarationsGiveExitCodeZero) {
  FixtureRun f({"DECLOK.TME", "DECLS.INC"});
  // The name is given without extension and without /l. The total of 0 covers the whole run, not
  // only pass 1.
  auto r = kaldo_test::run_kaldo_process(f.dir, "DECLOK");
  std::string screen = kaldo_test::after_header(r.screen);
  EXPECT_EQ(r.code, 0) << screen;
  EXPECT_TRUE(starts_with_text(screen, "Passata #1 completata\n")) << screen;
  EXPECT_NE(screen.find("\nProcesso terminato - errori totali 0\n"), std::string::npos) << screen;
}

TEST(PassOneRun, FixtureTableInProcess) {
  FixtureRun f({"DECLOK.TME", "DECLS.INC"});
  FakeConsole screen;
  Translator t(screen);
  // Set before the source is opened, since both it and DECLS.INC are found by bare name; it stays
  // in force until the test ends.
  ScopedCwd cwd(f.dir.path);
  t.inp_fp = InStream::open("DECLOK.TME");
  // pass_1 needs an open input, so a failed open ends the test here.
  ASSERT_TRUE(t.inp_fp);
  t.file_in = "DECLOK.TME";
  pass_1(t);
  std::vector<std::string> got;
  // Assigned symbol and constant value are joined without a separator because an entry here has
  // only one of them: A0 for COUNT, "10" for LIMIT.
  for (int i = 1; i <= t.usymb_idx; ++i)
    got.push_back(std::string(1, t.us_tab[i].typ) + " " + std::string(t.us_tab[i].id.view()) + " " +
                  std::string(t.us_tab[i].Tsym.view()) + std::string(t.us_tab[i].kval.view()));
  EXPECT_EQ(got, (std::vector<std::string>{"V COUNT A0", "V TOTAL A1", "F I A", "C LIMIT \"10\"",
                                           "S NAME \"pump\"", "C UNIT \"cl\""}));
  EXPECT_EQ(t.line_c, 50);  // four program lines; the false block counts nothing
  EXPECT_EQ(t.err_count, 0);
}

}  // namespace
