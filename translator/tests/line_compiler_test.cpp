/*
 * Checks the second pass of the translator: source lines go in, and the tokenised program records,
 * the listing text and the error messages come out. A small fixture fills the keyword and symbol
 * tables by hand, since no first pass runs, then feeds lines one at a time until the program's
 * END. Most tests build the fixture, change its state if needed, run it, and then read the files
 * back, which closes them for good. Tables of cases cover single lines, faulty lines, refused
 * tokens, names and size limits; separate tests follow scopes, skipped blocks, pages and
 * inclusion. Numbers start at 10 and grow by 10 with each record written.
 */
#include "line_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "diagnostics.h"
#include "expected_messages.h"
#include "lexer.h"
#include "program_form.h"
#include "state.h"
#include "test_support.h"

namespace {

using kaldo_test::bytes_of;
using kaldo_test::FakeConsole;
using kaldo_test::record;
using kaldo_test::ScopedCwd;
using kaldo_test::TempDir;
using Bytes = std::vector<unsigned char>;


// Splits a program file into its records (length byte first).
std::vector<Bytes> records_of(const std::string& file) {
  // The length byte counts itself, so each step moves by exactly that value: 04 0A 00 0D is a
  // whole record of four bytes, number 10 with no tokens.
  std::vector<Bytes> out;
  std::size_t i = 0;
  while (i < file.size()) {
    std::size_t n = static_cast<unsigned char>(file[i]);
    // A zero length would never advance the loop, and a length running past the end means a cut
    // record. Both stop the split, so a broken tail shows up as a missing record in the
    // comparison.
    if (n == 0 || i + n > file.size()) break;
    out.push_back(bytes_of(file.substr(i, n)));
    i += n;
  }
  return out;
}

// Pass 2 over a source text, with a small keyword table and symbol table
// of its own, the program files and a listing in a fresh folder.
struct Pass2 {
  // Declaration order matters: t is built from screen, so screen must come first. Destruction runs
  // in reverse, so t and the streams it still holds go before the folder.
  FakeConsole screen;
  TempDir dir;
  Translator t{screen};

  // Sets up what the first pass would have left behind. A test may still add symbols or change
  // fields such as line_c, list or xlist afterwards, as long as it does so before compiling the
  // lines that depend on them.
  explicit Pass2(const std::string& source) {
    // Turns the listing on; a test that sets it back to 0 gets the same records and an empty
    // listing file.
    t.list = 1;
    t.pass = 2;
    t.obj_fp = OutStream::create((dir.path / "PROG.TMA").string(), false);
    t.obj_fp2 = OutStream::create((dir.path / "PROG.TMX").string(), false);
    t.lst_fp = OutStream::create((dir.path / "PROG.TXT").string(), true);
    t.inp_fp = InStream::from_bytes(source);
    t.file_in = "PROG.TME";
    t.file_included = "PROG.TME";
    // The number after the name is how many code bytes the keyword takes: one for PRINT, two for
    // UPLINE, which is written as FE 81.
    keyword("PRINT", 1, 0x80);
    keyword("GOTO", 1, 0x82);
    keyword("GOSUB", 1, 0x83);
    keyword("UPLINE", 2, 0xFE, 0x81);
    // The kind letter decides what a name turns into: V and F give their short name, C its value
    // without quotes, S its value with them, L and P their line number. The last argument is the
    // owning scope, so COUNT and START are found from START and not from Main.
    symbol("A", 'V', "A0", 0, "");
    symbol("SPEED", 'F', "B", 0, "");
    symbol("K", 'C', "", 0, "\"-5\"");
    symbol("MSG", 'S', "", 0, "\"CIAO\"");
    symbol("NAME", 'C', "", 0, "\"ABC\"");
    symbol("LOOP", 'L', "", 120, "");
    symbol("START", 'P', "", 500, "", "START");
    symbol("COUNT", 'V', "A1", 0, "", "START");
    symbol("MAXVOL", 'C', "", 0, "\"500\"");
  }

  // Takes the first free slot from 1 upwards; slot 0 is left alone. An empty id marks a free slot,
  // so an entry must have a name or the next call would overwrite it.
  void keyword(const char* id, int16_t bytes, int16_t cod1, int16_t cod2 = 0) {
    int i = 1;
    while (!t.rw_tab[i].id.empty()) ++i;
    t.rw_tab[i] = tab1{id, bytes, cod1, cod2};
  }
  // The value is passed with its quotes, as in "\"500\"", and the closing quote marks where it
  // ends. Tests leave it out on purpose to reach the internal error.
  void symbol(const char* id, char typ, const char* tsym, int16_t line, const char* kval,
              const char* proc = "Main") {
    kaldo_test::add_symbol(t, id, typ, tsym, line, kval, proc);
  }

  // Reads and compiles one line, as pass 2 does.
  int16_t next() {
    // The order is fixed: the line is read, then the record position and the listing buffer are
    // reset, then it is compiled. Without the resets, what the previous line left there would
    // still be in place. A nonzero result means the END that closes the program.
    get_line(t);
    t.obj_point = 1;
    t.lst_buf.clear();
    return comp_line(t);
  }
  // Compiles lines until the END that ends the program.
  void run() {
    // The guard bounds the loop at 1000 lines, so a source whose END is swallowed by a skipped
    // block fails its expectations and does not hang the test.
    for (int guard = 0; guard < 1000 && !next(); ++guard) {
    }
  }
  // Drops the stream first, so that everything written has reached the file before it is read.
  // Nothing more can be compiled into that file afterwards, so this belongs after the last line;
  // calling it again just rereads the file.
  std::vector<Bytes> first() {
    t.obj_fp.reset();
    return records_of(dir.read("PROG.TMA"));
  }
  // Reads the file that receives the records after a #PAGE, with the same closing step as first().
  std::vector<Bytes> second() {
    t.obj_fp2.reset();
    return records_of(dir.read("PROG.TMX"));
  }
  // Returns the raw text with its CR LF line ends, error blocks and inclusion marks included.
  std::string listing() {
    t.lst_fp.reset();
    return dir.read("PROG.TXT");
  }
};

// One source line with what it must become. The tokens leave out the length byte, the line number
// and the final CR, which record() adds; the listing leaves out the line end.
struct LineCase {
  const char* name;
  const char* source;
  Bytes tokens;
  const char* listing;
};

// gtest prints a failing parameter through this operator, so the report shows the case's name and
// not a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.name; }

class CompilesLine : public ::testing::TestWithParam<LineCase> {};

// The comparison is with a list of exactly one record, so a stray extra record fails too. line_c
// must end at 20: the line used number 10, and the END used none.
TEST_P(CompilesLine, IntoItsRecordAndListingLine) {
  Pass2 p(std::string(GetParam().source) + "\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 0) << p.screen.out;
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, GetParam().tokens)});
  EXPECT_EQ(p.listing(), std::string(GetParam().listing) + "\r\n");
  EXPECT_EQ(p.t.line_c, 20);
}

const CompilesLine::ParamType kTokensCompilesLineCases[] = {
    LineCase{"AssignNumber", "A = _5", {'A', '0', 0xF5, 0x5F, 0x05, 0x00}, "10A0=_5"},
    LineCase{"Keyword", "PRINT", {0x80}, "10 PRINT "}, LineCase{"KeywordInLowerCase", "print", {0x80}, "10 PRINT "},
    LineCase{"TwoByteKeyword", "UpLine", {0xFE, 0x81}, "10 UPLINE "},
    LineCase{"ConstantByValue", "SPEED = K", {'B', 0xF5, 0x2D, '5'}, "10B=-5"},
    LineCase{"StringConstant", "PRINT MSG", {0x80, '"', 'C', 'I', 'A', 'O', '"'}, "10 PRINT \"CIAO\""},
    LineCase{"TextConstant", "PRINT NAME", {0x80, 'A', 'B', 'C'}, "10 PRINT ABC"},
    LineCase{"LabelAsDigits", "GOTO LOOP", {0x82, '1', '2', '0'}, "10 GOTO 120"},
    LineCase{"LabelAfterUnderscore", "GOTO _LOOP", {0x82, 0x5F, 120, 0}, "10 GOTO _120"},
    LineCase{"ConstantAfterUnderscore", "A = _MAXVOL", {'A', '0', 0xF5, 0x5F, 0xF4, 0x01}, "10A0=_500"},
    LineCase{"NegativeConstantAfterUnderscore", "A = _K", {'A', '0', 0xF5, 0x5F, 0xFB, 0xFF}, "10A0=_65531"},
    LineCase{"UnderscoreZero", "A = _0", {'A', '0', 0xF5, 0x5F, 0x00, 0x00}, "10A0=_0"},
    LineCase{"UnderscoreLargest", "A = _65535", {'A', '0', 0xF5, 0x5F, 0xFF, 0xFF}, "10A0=_65535"},
    LineCase{"PlainDigits", "A = 123", {'A', '0', 0xF5, '1', '2', '3'}, "10A0=123"},
    LineCase{"NotEqual", "A<>SPEED", {'A', '0', 0xF1, 'B'}, "10A0<>B"},
    LineCase{"GreaterOrEqual", "A>=SPEED", {'A', '0', 0xEF, 'B'}, "10A0>=B"},
    LineCase{"LessOrEqual", "A<=SPEED", {'A', '0', 0xF0, 'B'}, "10A0<=B"},
    LineCase{"AmpersandH", "A = &H10", {'A', '0', 0xF5, 0xD7, 0xCE, '1', '0'}, "10A0=&H10"},
    LineCase{"OperatorsAndCharacters", "( * + - / < = > ) , ; : $ . ! & \xB0",
             {0xE0, 0xE2, 0xE3, 0xE5, 0xE7, 0xF4, 0xF5, 0xF6, ')', ',', ';', ':', '$', '.', '!',
              '&', 0xB0},
             "10(*+-/<=>),;:$.!&\xB0"},
    LineCase{"StringLiteral", "PRINT \"AB\"", {0x80, '"', 'A', 'B', '"'}, "10 PRINT \"AB\""},
    LineCase{"EmptyString", "PRINT \"\"", {0x80, '"', '"'}, "10 PRINT \"\""},
    LineCase{"ProcedureLookup", "GOSUB #procedure START START", {0x83, '5', '0', '0'}, "10 GOSUB 500"},
    LineCase{"CommentAtTheEnd", "A = SPEED ' the rest is a comment", {'A', '0', 0xF5, 'B'}, "10A0=B"}
};
// The case name becomes part of the test's name, so within a suite it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Tokens, CompilesLine, ::testing::ValuesIn(kTokensCompilesLineCases),
    kaldo_test::case_name<LineCase>);

// A line that must report errors and still leave a record; the tokens are what remains once the
// faulty parts are dropped or replaced.
struct ErrorCase {
  const char* name;
  const char* source;
  Bytes tokens;
  std::vector<int> errors;  // in the order reported
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.name; }

class LineWithError : public ::testing::TestWithParam<ErrorCase> {};

// An error must not lose the line: the record is written with number 10 all the same, so the
// numbers of later lines do not shift. Both the count and the sequence of messages are checked,
// since a count alone would accept the wrong error.
TEST_P(LineWithError, IsReportedAndStillWritten) {
  Pass2 p(std::string(GetParam().source) + "\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, static_cast<int16_t>(GetParam().errors.size()));
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), GetParam().errors) << p.screen.out;
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, GetParam().tokens)});
}

// The errors differ in what they leave behind. An undeclared name gives nothing, not even its
// underscore: A = _ZZ stops at the F5. A declared name of the wrong kind still gives 5F and a
// number, the last one computed, so _3 + _SPEED repeats 3, while _MSG, with no number before it,
// gives 00 00.
const LineWithError::ParamType kFaultsLineWithErrorCases[] = {
    ErrorCase{"UndeclaredName", "PRINT ZZ", {0x80}, {11}},
    ErrorCase{"UndeclaredAfterUnderscore", "A = _ZZ", {'A', '0', 0xF5}, {11}},
    // A word spelled like a directive is no identifier: its first letter goes through.
    ErrorCase{"DirectiveWordInALine", "IF A", {'I', 'A', '0'}, {12}},
    ErrorCase{"ArrowInALine", "PRINT ->A", {0x80, 0xE5, 'A', '0'}, {12}},
    // A text constant has no number: the last compile-time number stands.
    ErrorCase{"TextConstantAfterUnderscore", "A = _7 + _NAME",
              {'A', '0', 0xF5, 0x5F, 7, 0, 0xE3, 0x5F, 7, 0},
              {23}},
    ErrorCase{"FastVariableAfterUnderscore", "A = _3 + _SPEED",
              {'A', '0', 0xF5, 0x5F, 3, 0, 0xE3, 0x5F, 3, 0},
              {24}},
    ErrorCase{"StringConstantAfterUnderscore", "A = _MSG", {'A', '0', 0xF5, 0x5F, 0, 0}, {24}},
    ErrorCase{"NameOfAnotherScope", "COUNT = _1", {0xF5, 0x5F, 1, 0}, {11}},
    ErrorCase{"ProcedureWithoutName", "PRINT #procedure", {0x80}, {39}},
    ErrorCase{"ProcedureWithAString", "PRINT #procedure \"START\"", {0x80, '"', 'S', 'T', 'A', 'R', 'T', '"'},
              {39}}
};
INSTANTIATE_TEST_SUITE_P(
    Faults, LineWithError, ::testing::ValuesIn(kFaultsLineWithErrorCases),
    kaldo_test::case_name<ErrorCase>);

// The block carries the source text and the refused name; the compiled line follows with what was
// kept, here PRINT and nothing for ZZ.
TEST(LineCompiler, ErrorBlockStandsBeforeItsListingLine) {
  Pass2 p("PRINT ZZ\n#END\n");
  p.run();
  EXPECT_EQ(p.listing(),
            "\r\nlinea 10: PRINT ZZ\r\n>> ZZ \r\nErrore: identificatore non dichiarato\r\n\r\n"
            "10 PRINT \r\n");
}

// With no closing quote to stop at, the copy must end at a fixed position. Each of the two symbols
// adds one error, and both lines keep their records.
TEST(LineCompiler, ValueWithoutClosingQuoteEmitsUpToPosition39) {
  Pass2 p("A = BROKEN\nPRINT OPENSTR\n#END\n");
  // The quote sits at position 0 and the x's at 1 to 39. A constant of kind C is emitted without
  // its quote, so exactly 39 x's must follow the F5.
  std::string forty = "\"" + std::string(39, 'x');  // 40 characters, no closing quote
  p.symbol("BROKEN", 'C', "", 0, forty.c_str());
  p.symbol("OPENSTR", 'S', "", 0, "\"AB");
  p.run();
  EXPECT_EQ(p.t.err_count, 2);
  Bytes first{'A', '0', 0xF5};
  first.insert(first.end(), 39, 'x');
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, first), record(20, {0x80, '"', 'A', 'B'})}));
}

// A kind letter outside the known set counts as one error. The keyword before it stays, so the
// record holds 80 alone.
TEST(LineCompiler, SymbolOfUnknownKindEmitsNothing) {
  Pass2 p("PRINT ODD\n#END\n");
  p.symbol("ODD", 'Q', "", 0, "");
  p.run();
  EXPECT_EQ(p.t.err_count, 1);
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
}

// The keyword table wins over the symbol table, whatever the letter case; had the symbol been
// taken, the record would hold A2.
TEST(LineCompiler, SymbolNamedLikeAKeywordCompilesTheKeyword) {
  Pass2 p("Print\n#END\n");
  p.symbol("Print", 'V', "A2", 0, "");
  p.run();
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
}

// Such lines use no number either, so PRINT, the third line, is still 10. The comment is not
// listed because xlist is off here.
TEST(LineCompiler, BlankAndCommentOnlyLinesGiveNoRecord) {
  Pass2 p("   \n  ' note\nPRINT\n#END\n");
  p.run();
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
  EXPECT_EQ(p.listing(), "10 PRINT \r\n");
}

// Tokens already read before the # are thrown away with the rest, so nothing of PRINT A is written
// or listed. No number is used up: line_c stays at 10 and the next line takes it.
TEST(LineCompiler, HashInTheMiddleDropsTheWholeLine) {
  Pass2 p("PRINT A # X\nPRINT\n#END\n");
  EXPECT_EQ(p.next(), 0);
  EXPECT_EQ(p.t.line_c, 10);
  p.run();
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
  EXPECT_EQ(p.listing(), "10 PRINT \r\n");
}

// Unlike other directive lines, this one yields a record, with no tokens in it, and takes a
// number: the assignment becomes 20 and line_c ends at 30.
TEST(LineCompiler, ProcedureLineAloneGivesAFourByteRecord) {
  Pass2 p("#procedure START\nCOUNT = _2\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 0) << p.screen.out;
  // The one-shot lookup waits for the next symbol, here on the next line.
  EXPECT_EQ(p.first(), (std::vector<Bytes>{Bytes{0x04, 0x0A, 0x00, 0x0D},
                                           record(20, {'A', '1', 0xF5, 0x5F, 2, 0})}));
  EXPECT_EQ(p.t.line_c, 30);
}

// The keyword after START is encoded without using up the lookup, so COUNT, which Main cannot see,
// still becomes A1.
TEST(LineCompiler, KeywordLeavesTheOneShotLookupForTheNextName) {
  Pass2 p("PRINT #procedure START PRINT COUNT\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 0) << p.screen.out;
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80, 0x80, 'A', '1'})});
}

// The same assignment stands inside and after the procedure. Inside, COUNT gives A1; after
// #ENDPROC the name is unknown and drops out, leaving the = and the number. The two directives use
// no line numbers, so the records are 10 and 20.
TEST(LineCompiler, ProcScopeIsRepeatedInPass2) {
  Pass2 p("#PROC START\nCOUNT = _1\n#ENDPROC\nCOUNT = _1\n#END\n");
  p.run();
  EXPECT_EQ(p.t.ThisProc.view(), "Main");
  EXPECT_EQ(p.t.err_count, 1);  // COUNT is not seen from Main
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, {'A', '1', 0xF5, 0x5F, 1, 0}),
                                           record(20, {0xF5, 0x5F, 1, 0})}));
}

// The scope of the lookups follows every change of ThisProc in pass 2,
// and a one-shot lookup does not leave its scope behind.
TEST(LineCompiler, ScopeFollowsProcEndprocAndOneShotLookups) {
  Pass2 p(
      "COUNT = _1\n#PROC START\nCOUNT = A\n#ENDPROC\nCOUNT = A\n"
      "#procedure START COUNT = A\nCOUNT\n#PROC START\n#procedure Main A = COUNT\n#END\n");
  p.run();
  // COUNT belongs to START: not found from Main at lines 10, 30 and 50.
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), (std::vector<int>{11, 11, 11})) << p.screen.out;
  // Record 50 has no tokens, since its single name was refused, but it is still written and keeps
  // its number.
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, {0xF5, 0x5F, 1, 0}),
                                           record(20, {'A', '1', 0xF5, 'A', '0'}),
                                           record(30, {0xF5, 'A', '0'}),
                                           record(40, {'A', '1', 0xF5, 'A', '0'}),
                                           record(50, {}),
                                           record(60, {'A', '0', 0xF5, 'A', '1'})}));
}

// Every keyword is listed with a space on both sides, so two neighbours show two spaces between
// them.
TEST(LineCompiler, KeywordsAreListedInCapitalsWhateverTheirSpelling) {
  Pass2 p("print PRINT Print gOsUb\n#END\n");
  p.run();
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80, 0x80, 0x80, 0x83})});
  EXPECT_EQ(p.listing(), "10 PRINT  PRINT  PRINT  GOSUB \r\n");
}

// The internal error comes at every use of a value without its closing
// quote, not only at the first.
TEST(LineCompiler, ValueWithoutClosingQuoteIsReportedAtEachUse) {
  // The uses are one, two and one over the three lines, hence four errors. The constant gives its
  // digits bare, while the string keeps its opening quote and lacks the closing one.
  Pass2 p("A = BROKEN\nPRINT BROKEN OPENSTR\nPRINT OPENSTR\n#END\n");
  p.symbol("BROKEN", 'C', "", 0, "\"12");
  p.symbol("OPENSTR", 'S', "", 0, "\"AB");
  p.run();
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), (std::vector<int>{12, 12, 12, 12}));
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, {'A', '0', 0xF5, '1', '2'}),
                                           record(20, {0x80, '1', '2', '"', 'A', 'B'}),
                                           record(30, {0x80, '"', 'A', 'B'})}));
  // Error blocks stand between the listed lines, so the last one is found by searching backwards
  // for its number.
  EXPECT_EQ(p.listing().substr(p.listing().rfind("\r\n30")), "\r\n30 PRINT \"AB\r\n");
}

// A symbol's text that meets the record's limit is cut there, as any other.
TEST(OutputLimits, SymbolTextsReachingTheLimitAreCut) {
  // Each MSG takes 6 bytes, so 25 of them after PRINT need 151 against a limit of 123. Twenty fit
  // whole, making 121 bytes, and the next is cut after its quote and C.
  std::string source = "PRINT";
  for (int i = 0; i < 25; ++i) source += " MSG";
  Pass2 p(source + "\nPRINT MSG\n#END\n");
  p.run();
  // The names after the cut do not fit either, yet the error is shown once for the line. The short
  // line that follows must come out whole, so the overflow must not carry over.
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), std::vector<int>{37});
  Bytes full{0x80};
  for (int i = 0; i < 25; ++i) full.insert(full.end(), {'"', 'C', 'I', 'A', 'O', '"'});
  Bytes cut(full.begin(), full.begin() + 123);
  auto records = p.first();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], record(10, cut));
  EXPECT_EQ(records[1], record(20, {0x80, '"', 'C', 'I', 'A', 'O', '"'}));
}

// A label past 32767 is written signed in the record and unsigned in the
// listing; below, both show the same digits, at every use.
TEST(LineCompiler, LabelDigitsInTheRecordAndTheListing) {
  Pass2 p("GOTO HIGH LOOP\nGOSUB LOOP HIGH\n#END\n");
  // -32766 as a signed 16-bit number has the same bits as 32770. The two labels on a line run
  // together without a space, so HIGH then LOOP is listed as 32770120.
  p.symbol("HIGH", 'L', "", -32766, "");
  p.run();
  EXPECT_EQ(p.t.err_count, 0);
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, {0x82, '-', '3', '2', '7', '6', '6', '1', '2', '0'}),
                                           record(20, {0x83, '1', '2', '0', '-', '3', '2', '7', '6', '6'})}));
  EXPECT_EQ(p.listing(), "10 GOTO 32770120\r\n20 GOSUB 12032770\r\n");
}

// A value of 12 bytes, appended up to the record's limit and past it.
TEST(OutputLimits, LongerSymbolTextsReachingTheLimitAreCut) {
  // After PRINT there is room for 122 bytes: ten whole values take 120, and the eleventh leaves
  // just HE.
  std::string source = "PRINT";
  for (int i = 0; i < 12; ++i) source += " GREETING";
  Pass2 p(source + "\n#END\n");
  p.symbol("GREETING", 'C', "", 0, "\"HELLO WORLD!\"");
  p.run();
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), std::vector<int>{37});
  Bytes full{0x80};
  for (int i = 0; i < 12; ++i) {
    std::string value = "HELLO WORLD!";
    full.insert(full.end(), value.begin(), value.end());
  }
  auto records = p.first();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], record(10, Bytes(full.begin(), full.begin() + 123)));
}

// Three PRINT lines numbered from a chosen start; the listing is the complete expected text.
struct LineNumberCase {
  const char* name;
  int16_t first;
  const char* listing;
};

std::ostream& operator<<(std::ostream& os, const LineNumberCase& c) { return os << c.name; }

class ListedLineNumbers : public ::testing::TestWithParam<LineNumberCase> {};

// The start is set through line_c before the first line is read, which spares compiling thousands
// of lines to reach the larger numbers.
TEST_P(ListedLineNumbers, CarryIntoNewDigits) {
  Pass2 p("PRINT\nPRINT\nPRINT\n#END\n");
  p.t.line_c = GetParam().first;
  p.run();
  EXPECT_EQ(p.listing(), GetParam().listing);
}

// Each start is chosen so that a digit is gained within three lines, as in 80, 90, 100. Starting
// at 5 shows that 10 is added and nothing is rounded: 5, 15, 25.
const ListedLineNumbers::ParamType kStepsListedLineNumbersCases[] = {
    LineNumberCase{"OneDigit", 0, "0 PRINT \r\n10 PRINT \r\n20 PRINT \r\n"},
    LineNumberCase{"IntoHundreds", 80, "80 PRINT \r\n90 PRINT \r\n100 PRINT \r\n"},
    LineNumberCase{"IntoThousands", 990, "990 PRINT \r\n1000 PRINT \r\n1010 PRINT \r\n"},
    LineNumberCase{"IntoFiveDigits", 9980, "9980 PRINT \r\n9990 PRINT \r\n10000 PRINT \r\n"},
    LineNumberCase{"NotAStepOfTen", 5, "5 PRINT \r\n15 PRINT \r\n25 PRINT \r\n"}
};
INSTANTIATE_TEST_SUITE_P(
    Steps, ListedLineNumbers, ::testing::ValuesIn(kStepsListedLineNumbersCases),
    kaldo_test::case_name<LineNumberCase>);

// Both pages share one listing, so the numbers must continue correctly in it even though the
// records now go to another file.
TEST(LineNumbers, ListedAfterAJumpToTheSecondPage) {
  Pass2 p("PRINT\n#PAGE\nPRINT\nPRINT\n#END\n");
  p.t.line_c = 17990;
  p.run();
  EXPECT_EQ(p.listing(), "17990 PRINT \r\n18000 PRINT \r\n18010 PRINT \r\n");
}

// The missing name is one error; the directive gives no record and the next line is number 10.
TEST(LineCompiler, ProcWithoutNameKeepsTheScope) {
  Pass2 p("#PROC\nPRINT\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 1);
  EXPECT_EQ(p.t.ThisProc.view(), "Main");
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
}

// A refused token in the name's place is reported by the lexer alone, as
// pass 1 reports it.
TEST(LineCompiler, ProcWithARefusedNameKeepsTheScope) {
  // The unterminated string yields error 17 and no second message about the missing name.
  Pass2 p("#PROC \"START\nPRINT\n#END\n");
  p.run();
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), std::vector<int>{17}) << p.screen.out;
  EXPECT_EQ(p.t.ThisProc.view(), "Main");
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
}

TEST(LineCompiler, DirectiveLinesGiveNoRecord) {
  Pass2 p("#->LOOP\n#DECLCONST\n#DECLFAST\n#ENDIF\n#CODE\n#\nPRINT\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 0);
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
}

// This is the value that stops the run loop; other lines return 0.
TEST(LineCompiler, EndReturnsOneOutsideSkippedBlocks) {
  Pass2 p("#END\n");
  EXPECT_EQ(p.next(), 1);
}

TEST(LineCompiler, DeclvarBlockIsSkippedUpToItsEnd) {
  Pass2 p("#DECLVAR\nX, Y\nPRINT\n#END\nPRINT\n#END\n");
  p.run();
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
  EXPECT_EQ(p.t.ignore, 0);
}

// Skipping does not count nested #IFs: the inner one is passed over unread, the first #ENDIF ends
// the skip, and GOTO is compiled. The second #ENDIF then has no effect.
TEST(LineCompiler, FalseIfSkipsUpToTheFirstEndif) {
  Pass2 p("#IF _0\nPRINT\n#IF _1\nPRINT\n#ENDIF\nGOTO\n#ENDIF\n#END\n");
  p.run();
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x82})});
}

// The condition is a computed number, and nonzero means true: 2 - 1 gives 1.
TEST(LineCompiler, TrueIfCompilesItsBlock) {
  Pass2 p("#IF _2 - _1\nPRINT\n#ENDIF\nGOTO\n#END\n");
  p.run();
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, {0x80}), record(20, {0x82})}));
}

TEST(LineCompiler, EndWhileSkippingEndsTheSkipOnly) {
  Pass2 p("#IF _0\nPRINT\n#END\nGOTO\n#END\n");
  EXPECT_EQ(p.next(), 0);
  EXPECT_EQ(p.next(), 0);
  EXPECT_EQ(p.next(), 0);
  EXPECT_EQ(p.t.ignore, 0);
  p.run();
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x82})});
}

// With xlist set, comment lines are copied to the listing. After the directive ignore is 999,
// which silences the second comment but, unlike the other skips, still lets PRINT be compiled.
TEST(LineCompiler, NumberDirectiveStopsCommentCopying) {
  Pass2 p("' first\n#_5 + _1\n' second\nPRINT\n#END\n");
  p.t.xlist = 1;
  p.run();
  EXPECT_EQ(p.t.ignore, 999);
  EXPECT_EQ(p.listing(), "' first\r\n10 PRINT \r\n");
}

// The message shows the bytes written so far in hex and decimal. A record with one token is 5
// bytes, so the first page reports 5 and the second #PAGE reports a, that is 10. Each #PAGE sets
// the number to 18000, so both later records carry it, and both go to the second file.
TEST(LineCompiler, PageMovesToTheSecondFileAt18000) {
  Pass2 p("PRINT\n#PAGE\nGOTO\n#PAGE\nGOSUB\n#END\n");
  p.run();
  EXPECT_NE(p.screen.out.find("Seconda pagina a 5H 5D\n"), std::string::npos) << p.screen.out;
  EXPECT_NE(p.screen.out.find("Seconda pagina a aH 10D\n"), std::string::npos) << p.screen.out;
  EXPECT_EQ(p.t.xpage_flg, 1);
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, {0x80})});
  EXPECT_EQ(p.second(), (std::vector<Bytes>{record(18000, {0x82}), record(18000, {0x83})}));
}

// With no record written the count must be zero, and the message is the whole screen output, so no
// error may accompany it.
TEST(LineCompiler, PageRightAfterCodeShowsZero) {
  Pass2 p("#PAGE\n#END\n");
  p.run();
  EXPECT_EQ(p.screen.out, "Seconda pagina a 0H 0D\n");
  EXPECT_TRUE(p.first().empty());
}

// Follows the file name and line counters step by step through one inclusion: the main file's
// position is put aside in main_line, the included file counts from 0, and the end of the
// inclusion restores both.
TEST(LineCompiler, IncludeReadsTheFileAndMarksTheListing) {
  Pass2 p("#INCLUDE \"SHARED.TMC\"\nPRINT MSG\n#END\n");
  p.dir.write("SHARED.TMC", "' shared\nGOTO\n#ENDINCLUDE\n");
  // The main file is named without a folder here, so the included one is opened relative to the
  // working directory, which must be the test's folder.
  ScopedCwd cwd(p.dir.path);
  p.t.source_line = 0;
  EXPECT_EQ(p.next(), 0);
  EXPECT_EQ(p.t.file_included.view(), "SHARED.TMC");
  EXPECT_EQ(p.t.main_line, 1);
  EXPECT_EQ(p.t.source_line, 0);
  // This one call passes over the comment and compiles GOTO, so two lines of the included file
  // have been read.
  p.next();
  EXPECT_EQ(p.t.source_line, 2);
  p.next();
  EXPECT_EQ(p.t.file_included.view(), "PROG.TME");
  EXPECT_EQ(p.t.source_line, 1);
  EXPECT_FALSE(p.t.includer);
  p.run();
  EXPECT_EQ(p.t.err_count, 0) << p.screen.out;
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, {0x82}),
                                           record(20, {0x80, '"', 'C', 'I', 'A', 'O', '"'})}));
  // Both marks stand between blank lines, and the line numbers run on across the inclusion: 10
  // from the included file, 20 from the main one.
  EXPECT_EQ(p.listing(),
            "\r\n\r\n'* * * * * inclusione file \"SHARED.TMC\" * * * * *\r\n\r\n"
            "10 GOTO \r\n"
            "\r\n'#ENDINCLUDE\r\n\r\n"
            "20 PRINT \"CIAO\"\r\n");
}

// A source whose inclusion error ends the run, with the number of the message it must show.
struct FatalCase {
  const char* name;
  const char* source;
  int error;
};

std::ostream& operator<<(std::ostream& os, const FatalCase& c) { return os << c.name; }

class FatalInclusion : public ::testing::TestWithParam<FatalCase> {};

// Fatal errors leave through a RunEnd exception with code 1, after the message and one key wait on
// the console. If none is thrown, FAIL returns from the test at once.
TEST_P(FatalInclusion, EndsTheRunAfterItsMessage) {
  Pass2 p(GetParam().source);
  // This file includes itself, so opening it from the main source is enough to reach a second
  // level, which is refused. Cases that do not name it are unaffected.
  p.dir.write("INNER.TMC", "#INCLUDE \"INNER.TMC\"\n#ENDINCLUDE\n");
  ScopedCwd cwd(p.dir.path);
  try {
    p.run();
    FAIL() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_NE(p.screen.out.find("Errore: " + kaldo_test::message(GetParam().error)), std::string::npos)
      << p.screen.out;
  EXPECT_EQ(p.screen.keys, 1);
}

// ABCDEFGHI.TMC has 13 characters, one more than the 12 of the longest 8.3 name. NONE.TMC is well
// formed but is never written to the folder.
const FatalInclusion::ParamType kFaultsFatalInclusionCases[] = {
    FatalCase{"Nested", "#INCLUDE \"INNER.TMC\"\n#END\n", 27},
    FatalCase{"NotFound", "#INCLUDE \"NONE.TMC\"\n#END\n", 28},
    FatalCase{"EndincludeAlone", "#ENDINCLUDE\n#END\n", 29},
    FatalCase{"NameOf13", "#INCLUDE \"ABCDEFGHI.TMC\"\n#END\n", 30}
};
INSTANTIATE_TEST_SUITE_P(
    Faults, FatalInclusion, ::testing::ValuesIn(kFaultsFatalInclusionCases),
    kaldo_test::case_name<FatalCase>);

// A0 and the = take 3 bytes, so 120 of the 130 digits fit in the 123 available. The cut affects
// the record alone: the listing shows all 130, and the next line is still 20.
TEST(OutputLimits, RecordOverTheLimitIsCutReportedOnceAndNumberingGoesOn) {
  Pass2 p("A = " + std::string(130, '1') + "\nPRINT\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 1);
  EXPECT_NE(p.screen.out.find(kaldo_test::message(37)), std::string::npos);
  Bytes cut{'A', '0', 0xF5};
  cut.insert(cut.end(), 120, '1');
  auto records = p.first();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], record(10, cut));
  EXPECT_EQ(records[0].size(), 127u);
  EXPECT_EQ(records[1], record(20, {0x80}));
  std::string listing = p.listing();
  std::string first_line = "10A0=" + std::string(130, '1') + "\r\n";  // the listing is whole
  EXPECT_NE(listing.find("\r\n\r\n" + first_line + "20 PRINT \r\n"), std::string::npos) << listing;
}

// The last token of a line crossing the record's last data byte: cut
// there and reported, as any token that does not fit. Each kind of token
// has its own way into the record: a short text of a symbol, a longer one,
// a compile-time number, a single byte, a keyword.
struct CrossingCase {
  // The room left for the last token is 122 minus ones, since PRINT takes one of the 123 bytes.
  const char* name;
  std::size_t ones;   // digits after PRINT, before the last token
  const char* last;
  Bytes kept;         // what of the last token fits
};

std::ostream& operator<<(std::ostream& os, const CrossingCase& c) { return os << c.name; }

class LastTokenAtTheLimit : public ::testing::TestWithParam<CrossingCase> {};

// The PRINT line after the long one must come out whole as record 20, showing that a token cut in
// half leaves nothing behind for the next record.
TEST_P(LastTokenAtTheLimit, IsCutAndReported) {
  const CrossingCase& c = GetParam();
  Pass2 p("PRINT " + std::string(c.ones, '1') + " " + c.last + "\nPRINT\n#END\n");
  p.symbol("GREETING", 'C', "", 0, "\"HELLO WORLD!\"");
  p.symbol("EIGHT", 'C', "", 0, "\"ABCDEFGH\"");
  p.symbol("SIXTEEN", 'C', "", 0, "\"ABCDEFGHIJKLMNOP\"");
  p.run();
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), std::vector<int>{37}) << p.screen.out;
  Bytes tokens{0x80};
  tokens.insert(tokens.end(), c.ones, '1');
  tokens.insert(tokens.end(), c.kept.begin(), c.kept.end());
  ASSERT_EQ(tokens.size(), 123u);  // 127 with the length, the line number and the CR
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, tokens), record(20, {0x80})}));
}

// The cases leave from 0 to 15 bytes of room. With 121 digits there is one byte, so A0 keeps its
// A, _5 keeps 5F and UPLINE keeps FE: a token is split and not dropped whole. EIGHT with 7 bytes
// of room and SIXTEEN with 15 miss by a single byte.
const LastTokenAtTheLimit::ParamType kKindsLastTokenAtTheLimitCases[] = {
    CrossingCase{"ShortSymbolText", 121, "A", {'A'}},
    CrossingCase{"LongerSymbolText", 116, "GREETING", {'H', 'E', 'L', 'L', 'O', ' '}},
    CrossingCase{"EightBytesOneOver", 115, "EIGHT", {'A', 'B', 'C', 'D', 'E', 'F', 'G'}},
    CrossingCase{"SixteenBytesOneOver", 107, "SIXTEEN",
                 {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O'}},
    CrossingCase{"Number", 120, "_5", {0x5F, 0x05}},
    CrossingCase{"NumberWithOneByteRoom", 121, "_5", {0x5F}},
    CrossingCase{"NumberOfAName", 120, "_MAXVOL", {0x5F, 0xF4}},
    CrossingCase{"SingleByte", 122, ";", {}},
    CrossingCase{"Keyword", 122, "UPLINE", {}},
    CrossingCase{"TwoByteKeywordHalfIn", 121, "UPLINE", {0xFE}}
};
INSTANTIATE_TEST_SUITE_P(
    Kinds, LastTokenAtTheLimit, ::testing::ValuesIn(kKindsLastTokenAtTheLimitCases),
    kaldo_test::case_name<CrossingCase>);

// The other side of the limit: 3 bytes and 120 digits make 123, which with the 4 fixed bytes is
// 127. One digit fewer than an overflow must give no error, and the CR is still the last byte.
TEST(OutputLimits, RecordOfExactly127BytesIsWhole) {
  Pass2 p("A = " + std::string(120, '1') + "\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 0);
  auto records = p.first();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size(), 127u);
  EXPECT_EQ(records[0].back(), 0x0D);
}

// Twenty keywords take 20 bytes in the record but 7 characters each in the listing, 142 with the
// number. The listing has no limit of its own to report.
TEST(OutputLimits, ListingLineOver128CharactersIsWrittenWholeWithoutError) {
  std::string source;
  for (int i = 0; i < 20; ++i) source += "PRINT ";
  Pass2 p(source + "\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 0);
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, Bytes(20, 0x80))});
  std::string listed = "10";
  for (int i = 0; i < 20; ++i) listed += " PRINT ";
  ASSERT_EQ(listed.size(), 142u);
  EXPECT_EQ(p.listing(), listed + "\r\n");
}

// Without a listing a line longer than 128 listed characters, of every
// kind of token, gives the record it gives with one, and nothing of it
// reaches a listing line or the listing file, though one is open.
TEST(OutputLimits, ListingIsNotCutWithoutListing) {
  // The same source is compiled twice, with and without a listing, and the first run's records
  // serve as the expected ones for the second.
  std::string source;
  for (int i = 0; i < 12; ++i) source += "PRINT ";
  source += "A;SPEED;K;MSG;NAME;\"hi\";_7;12+3<=4: GOSUB LOOP: GOTO LOOP: UPLINE\n#END\n";
  Pass2 listed(source);
  listed.run();
  ASSERT_EQ(listed.t.err_count, 0) << listed.screen.out;
  std::vector<Bytes> records = listed.first();
  ASSERT_EQ(records.size(), 1u);
  // Confirms that the listed line really passes 128 characters, the 2 being its CR LF; otherwise
  // the comparison would prove nothing about long lines.
  ASSERT_GT(listed.listing().size(), 128u + 2u);

  Pass2 p(source);
  p.t.list = 0;
  // One line is compiled on its own so that the listing buffer can be examined before the next
  // call clears it.
  EXPECT_EQ(p.next(), 0);
  EXPECT_EQ(p.t.lst_buf.size(), 0u);  // no listing line is built
  p.run();
  EXPECT_EQ(p.t.err_count, 0);
  EXPECT_EQ(p.screen.out, "");
  EXPECT_EQ(p.first(), records);
  EXPECT_EQ(p.listing(), "");
}

// The record keeps the unsigned number; the first line past 32767 is
// reported once (error 33), since labels there would read as negative.
TEST(LineNumbers, Above32767TheRecordCarriesTheUnsignedNumber) {
  // line_c is a signed 16-bit number, so the step from 32760 gives -32766, which the error block
  // shows. The record and the listing take the same bits unsigned, as 32770. The third line is
  // also past the limit but adds no second error.
  Pass2 p("PRINT\nPRINT\nPRINT\n#END\n");
  p.t.line_c = 32760;
  p.run();
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(32760, {0x80}), record(32770, {0x80}),
                                           record(32780, {0x80})}));
  EXPECT_EQ(p.listing(),
            "32760 PRINT \r\n"
            "\r\nlinea -32766: PRINT\r\n>> PRINT Errore: numero di linea oltre 32767\r\n\r\n"
            "32770 PRINT \r\n32780 PRINT \r\n");
  EXPECT_EQ(p.t.err_count, 1);
}

// A token the lexer refuses (error 17 or 23) leaves the one before in place;
// nothing is encoded for it, and the token before is not encoded again.
struct RefusedTokenCase {
  // The error field holds the message's text without its prefix, and listed is the compiled line
  // as it must stand after the error block.
  const char* name;
  const char* line;
  Bytes tokens;
  const char* listed;
  const char* error;
};

class RefusedToken : public ::testing::TestWithParam<RefusedTokenCase> {};

// Exactly one error is allowed, so a refused token must not cause a second one, such as a missing
// procedure name.
TEST_P(RefusedToken, IsReportedAndEncodesNothing) {
  const RefusedTokenCase& c = GetParam();
  Pass2 p(std::string(c.line) + "\n#END\n");
  p.run();
  EXPECT_EQ(p.t.err_count, 1);
  EXPECT_NE(p.screen.out.find(std::string("Errore: ") + c.error), std::string::npos) << p.screen.out;
  EXPECT_EQ(p.first(), std::vector<Bytes>{record(10, c.tokens)});
  std::string listing = p.listing();
  // The error block ends with a blank line; the text after the last one is the compiled line, and
  // the 4 skips the two line ends.
  EXPECT_EQ(listing.substr(listing.rfind("\r\n\r\n") + 4), std::string(c.listed) + "\r\n");
}

// The risk in these cases is the previous token being encoded twice. In PRINT _5 _ the 5 must
// appear once, and the last case carries this across lines: the number read by #IF _1 must not
// reappear when the next line opens with a refused underscore.
const RefusedToken::ParamType kLexerRefusedTokenCases[] = {
    // 07 0A 00 41 30 F5 0D: the '=' once
    RefusedTokenCase{"UnterminatedString", "A = \"abc", {'A', '0', 0xF5}, "10A0=",
                     "costante stringa non terminata da virgolette"},
    RefusedTokenCase{"LoneUnderscore", "PRINT _;", {0x80, ';'}, "10 PRINT ;", "prevista costante"},
    RefusedTokenCase{"UnderscoreAtTheEnd", "PRINT A _", {0x80, 'A', '0'}, "10 PRINT A0",
                     "prevista costante"},
    RefusedTokenCase{"AfterAProcedureName", "GOSUB #procedure START \"x", {0x83},
                     "10 GOSUB ", "costante stringa non terminata da virgolette"},
    RefusedTokenCase{"InPlaceOfAProcedureName", "GOSUB #procedure _;", {0x83, ';'},
                     "10 GOSUB ;", "prevista costante"},
    // After a token of its own kind, whose codes it still holds.
    RefusedTokenCase{"UnderscoreAfterANumber", "PRINT _5 _", {0x80, 0x5F, 0x05, 0x00}, "10 PRINT _5",
                     "prevista costante"},
    RefusedTokenCase{"UnderscoreAfterANumberAndBeforeMore", "PRINT _5 _ ;", {0x80, 0x5F, 0x05, 0x00, ';'},
                     "10 PRINT _5;", "prevista costante"},
    RefusedTokenCase{"UnterminatedAfterAString", "PRINT \"a\" \"b", {0x80, '"', 'a', '"'}, "10 PRINT \"a\"",
                     "costante stringa non terminata da virgolette"},
    RefusedTokenCase{"UnderscoreFirstInTheLine", "#IF _1\n_ PRINT", {0x80}, "10 PRINT ", "prevista costante"}
};
INSTANTIATE_TEST_SUITE_P(
    Lexer, RefusedToken, ::testing::ValuesIn(kLexerRefusedTokenCases),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Identifiers after the name index is built ------------------------

// Every case's program begins with a keyword line, so that the names are
// indexed by the time its own line (record 20) is compiled.
struct IndexedNameCase {
  // The tokens are those of record 20, because the test puts a PRINT line in front as record 10.
  const char* name;
  std::string line;
  Bytes tokens;              // of record 20; no record when empty and not listed
  std::vector<int> errors;   // error numbers shown, in order
};

std::ostream& operator<<(std::ostream& os, const IndexedNameCase& c) { return os << c.name; }

class IndexedName : public ::testing::TestWithParam<IndexedNameCase> {};

// Names of 7 to 29 characters around the word of 8 bytes and the block of
// 16; a constant of START's scope; a name cut at 29 characters.
TEST_P(IndexedName, CompilesAsTheTablesSay) {
  // The names are added after the fixture is built but before the first line is compiled, so they
  // are in the tables when the index is made.
  const IndexedNameCase& c = GetParam();
  Pass2 p("PRINT\n" + c.line + "\n#END\n");
  p.symbol("Eight888", 'V', "B0", 0, "");
  p.symbol("Nine99999", 'V', "B1", 0, "");
  p.symbol("Sixteen123456789", 'V', "B2", 0, "");
  p.symbol("TwentyNine1234567890123456789", 'V', "B3", 0, "");
  p.symbol("LIMIT", 'C', "", 0, "\"7\"", "START");
  p.run();
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), c.errors) << p.screen.out;
  std::vector<Bytes> records = p.first();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], record(10, {0x80}));
  EXPECT_EQ(records[1], record(20, c.tokens));
}

// Must stand above the case table, which uses it while being initialised; objects of one source
// file are initialised in the order they are declared.
const std::string kFar(500, ' ');  // past the last block that fits the line buffer

// Names match in full, letter case included, after being cut at 29 characters: a trailing XYZ on
// the longest one is lost and it still matches, while Eight88 and Eight8889 are both unknown. A
// one-shot lookup is used up by a number as well: the first _LIMIT gives 7 and the second is
// undeclared. _LOOP gives the label's line, 120.
const IndexedName::ParamType kNameLengthsIndexedNameCases[] = {
    IndexedNameCase{"EightAndNine", "PRINT Eight888 Nine99999", {0x80, 'B', '0', 'B', '1'}, {}},
    IndexedNameCase{"SixteenAndTwentyNine", "Sixteen123456789=TwentyNine1234567890123456789",
                    {'B', '2', 0xF5, 'B', '3'}, {}},
    IndexedNameCase{"CutAtTwentyNine", "TwentyNine1234567890123456789XYZ", {'B', '3'}, {}},
    IndexedNameCase{"ThirtyIsCutToo", "TwentyNine1234567890123456789X=A", {'B', '3', 0xF5, 'A', '0'}, {}},
    IndexedNameCase{"OneShorterIsAnother", "Eight88 Nine9999 A", {'A', '0'}, {11, 11}},
    IndexedNameCase{"OneLongerIsAnother", "Eight8889 Nine999999 A", {'A', '0'}, {11, 11}},
    IndexedNameCase{"OtherLetterCase", "EIGHT888 nine99999 A", {'A', '0'}, {11, 11}},
    IndexedNameCase{"EndsTheLine", "A=Nine99999", {'A', '0', 0xF5, 'B', '1'}, {}},
    IndexedNameCase{"NearTheBufferEnd", kFar + "Nine99999", {'B', '1'}, {}},
    IndexedNameCase{"FillsTheLastBlock", std::string(494, ' ') + "Sixteen123456789", {'B', '2'}, {}},
    IndexedNameCase{"NumberOfAConstant", "A=_MAXVOL+_LOOP", {'A', '0', 0xF5, '_', 0xF4, 0x01, 0xE3, '_', 120, 0}, {}},
    IndexedNameCase{"ConstantOfAnotherScope", "A=_LIMIT", {'A', '0', 0xF5}, {11}},
    IndexedNameCase{"OneShotNumber", "A=#procedure START _LIMIT", {'A', '0', 0xF5, '_', 7, 0}, {}},
    IndexedNameCase{"OneShotThenMain", "#procedure START _LIMIT _LIMIT", {'_', 7, 0}, {11}},
    IndexedNameCase{"OneShotKeepsForTheSymbol", "#procedure START PRINT COUNT LIMIT",
                    {0x80, 'A', '1'}, {11}}
};
INSTANTIATE_TEST_SUITE_P(
    NameLengths, IndexedName, ::testing::ValuesIn(kNameLengthsIndexedNameCases),
    [](const auto& info) { return std::string(info.param.name); });

// #IF conditions read their names through the index as well.
TEST(IndexedName, IfConditionsTakeTheConstantsValues) {
  Pass2 p("PRINT\n#IF MAXVOL\nGOTO\n#ENDIF\n#IF K + _5\nGOSUB\n#ENDIF\n#IF MAXVOL - MAXVOL\nGOSUB\n#ENDIF\nPRINT\n#END\n");
  p.run();
  EXPECT_EQ(kaldo_test::error_numbers_in(p.screen.out), std::vector<int>{}) << p.screen.out;
  EXPECT_EQ(p.first(), (std::vector<Bytes>{record(10, {0x80}), record(20, {0x82}), record(30, {0x80})}));
}

}  // namespace
