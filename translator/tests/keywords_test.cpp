/*
 * Checks how the translator reads its keyword file and uses the result. Number fields are read by
 * konst, whole files go through ld_tab into the rw_tab of a Translator, and srch_rw and disp_tab1
 * then work on the table that was loaded. A FakeConsole takes what would go to the screen and to
 * standard error, so a fault is checked both in err_count and in the text shown. Entries start at
 * index 1, which leaves 0 free as the answer for a word not found. The last tests load the keyword
 * file under examples and run the program itself.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "case_names.h"
#include "expected_messages.h"
#include "keywords.h"
#include "lexer.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;
using kaldo_test::TempDir;

// The whole text as the console gets it, with the blank line after the message, so that counting
// this string counts complete error 7 reports.
const std::string kError7 = kaldo_test::message(7) + "\n\n";

// Moves on by one character after a match, not by the length of part, so overlapping matches count
// too: "aa" is found twice in "aaa". The messages counted here do not overlap themselves.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// --- number fields -------------------------------------------------------

struct FieldCase {
  const char* text;      // the rest of a line from the cursor
  int16_t value;
  int errors;            // errors 7 reported
  std::size_t stops_at;  // cursor offset after the field
};

// PrintToString shows tabs and line ends as escapes; printed raw they would break up the failure
// message.
std::ostream& operator<<(std::ostream& os, const FieldCase& c) {
  return os << ::testing::PrintToString(std::string(c.text));
}

class NumberField : public ::testing::TestWithParam<FieldCase> {};

// konst moves the cursor it is given, so the distance from c.text shows how much of the line it
// used. That matters as much as the value: the next field of a keyword line is read from where
// this one stopped.
TEST_P(NumberField, GivesItsValue) {
  const FieldCase& c = GetParam();
  FakeConsole screen;
  Translator t(screen);
  const char* cursor = c.text;
  EXPECT_EQ(konst(t, cursor), c.value);
  EXPECT_EQ(t.err_count, c.errors);
  EXPECT_EQ(count_of(screen.out, kError7), c.errors);
  EXPECT_EQ(static_cast<std::size_t>(cursor - c.text), c.stops_at);
}

// The value ends at the first character that is no digit, but the cursor goes to the end of the
// field: "1FH" gives 1 and stops at 3. Values keep their low 16 bits as a signed number: 123456789
// is 0x75BCD15, of which 0xCD15 is 52501, and 52501 - 65536 = -13035. A result of 0 is no sign of
// a fault by itself, since "0065536" gives it without an error; the error count tells the two
// apart.
const NumberField::ParamType kFieldsNumberFieldCases[] = {
    FieldCase{"H1F\n", 31, 0, 3},
    FieldCase{"1FH\n", 1, 0, 3},         // decimal up to the first non-digit
    FieldCase{"h1F\n", 0, 1, 3},         // a lower-case h is no prefix
    FieldCase{"12X\n", 12, 0, 3},
    FieldCase{"  \t 200 rest\n", 200, 0, 7},
    FieldCase{"Hff\t1\n", 255, 0, 3},
    FieldCase{"HFFFF\n", -1, 0, 5},
    FieldCase{"-5\n", -5, 0, 2},
    FieldCase{"+7\n", 7, 0, 2},
    FieldCase{"65535\n", -1, 0, 5},     // kept to 16 bits
    FieldCase{"123456789\n", -13035, 0, 9},  // nine characters: 0x75BCD15
    FieldCase{"1234567890\n", 0, 1, 10},  // ten characters: refused whole
    FieldCase{"999999999 1\n", -13825, 0, 9},  // the largest nine digits, kept to 16 bits
    FieldCase{"99999999999999999999\n", 0, 1, 20},  // past 32 bits too: refused whole
    FieldCase{"0065536\t", 0, 0, 7},
    FieldCase{"42", 42, 0, 2},                // the end of the text ends it
    FieldCase{"H\n", 0, 1, 1},
    FieldCase{"-\n", 0, 1, 1},
    FieldCase{"X12\n", 0, 1, 3},
    FieldCase{"\n", 0, 1, 0},            // the line ends first
    FieldCase{"   ", 0, 1, 3}
};
// googletest takes only letters, digits and underscores in a case name, and wants the names of a
// suite distinct, so the raw text cannot serve as it is.
INSTANTIATE_TEST_SUITE_P(
    Fields, NumberField, ::testing::ValuesIn(kFieldsNumberFieldCases),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return kaldo_test::spelled(info.param.text); });

// --- loading the file ----------------------------------------------------

struct Loaded {
  // Declared before t, because members are built in the order of their declaration and t is built
  // from screen.
  FakeConsole screen;
  Translator t{screen};
  // Copies the filled part of the table. Index 0 is left out, and the first empty id marks the
  // end, so a gap in the table would hide whatever comes after it.
  std::vector<tab1> entries() const {
    std::vector<tab1> out;
    for (int i = 1; i < kKeywordTableSize && !t.rw_tab[i].id.empty(); ++i) out.push_back(t.rw_tab[i]);
    return out;
  }
};

// Loads file_text as KALDO.OVL of the current folder, as kaldo names it.
void load(Loaded& l, const std::string& file_text) {
  // Locals are destroyed in reverse order, so cwd goes before the folder it points into. The
  // callers look at the table after both are gone, which works because ld_tab has read the file by
  // then.
  TempDir dir;
  dir.write("KALDO.OVL", file_text);
  kaldo_test::ScopedCwd cwd(dir.path);
  ld_tab(l.t, "KALDO.OVL");
}

struct Entry {
  std::string id;
  int bytes, cod1, cod2;
  // Compares all four fields, so a wrong second code fails a case even where the keyword itself is
  // right.
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << e.id << ' ' << e.bytes << ' ' << e.cod1 << ' ' << e.cod2;
}

struct FileCase {
  const char* name;
  std::string text;
  std::vector<Entry> entries;
  int errors;
  // Left out in most cases below, which then require that nothing at all was written to standard
  // error.
  std::string warnings = "";  // standard error
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

class KeywordFile : public ::testing::TestWithParam<FileCase> {};

// The errors are checked in two places, the counter and the screen, so an error that is counted
// but not shown, or shown but not counted, fails the case.
TEST_P(KeywordFile, LoadsItsEntries) {
  Loaded l;
  load(l, GetParam().text);
  std::vector<Entry> got;
  for (const tab1& e : l.entries()) got.push_back({std::string(e.id.view()), e.bytes, e.cod1, e.cod2});
  EXPECT_EQ(got, GetParam().entries);
  EXPECT_EQ(l.t.err_count, GetParam().errors);
  EXPECT_EQ(count_of(l.screen.out, kError7), GetParam().errors);
  EXPECT_EQ(l.screen.err, GetParam().warnings);
}

// With the ';' before it this makes a line of 512 characters, one more than the 511 the loader
// takes in one piece.
const std::string k511(511, 'c');
const std::string kCut = "kaldo: KALDO.OVL: the last line has no line end; is the file cut?\n";
const std::string kNoKeyword = "kaldo: KALDO.OVL: no keyword loaded; the keyword table is empty\n";

// An empty table costs one error 7 of its own, so a single keyword of 30 characters gives two: one
// for the refused line and one for the table. A cut last line is different: it is loaded as far as
// it goes, with a warning and no error for the cut itself, so "CLEAR 1 14" enters code 14. When
// both warnings apply, the one about the cut comes first. A line with a bad byte count still gets
// its entry, but its second code stays 0, as in "ODD 3 100 200".
const KeywordFile::ParamType kFilesKeywordFileCases[] = {
    // A table that loads no keyword is a fault of the file.
    FileCase{"Empty", "", {}, 1, kNoKeyword},
    FileCase{"OnlyIgnoredLines", "; comment\n\n PRINT 1 128\n\tGOTO 1 130\n;x 1 1\n", {}, 1, kNoKeyword},
    FileCase{"OnlyLineEnds", "\n\r\n\n", {}, 1, kNoKeyword},
    FileCase{"EveryKeywordRefused", std::string(30, 'K') + " 1 200\n", {}, 2, kNoKeyword},
    // A last line without its line end: the file may be cut, one warning.
    FileCase{"CutComment", "; comment", {}, 1, kCut + kNoKeyword},
    FileCase{"CutInsideANumber", "PRINT 1 128\nCLEAR 1 14", {{"PRINT", 1, 128, 0}, {"CLEAR", 1, 14, 0}}, 0,
             kCut},
    FileCase{"CutBeforeTheCode", "PRINT 1 128\nCLEAR 1 ", {{"PRINT", 1, 128, 0}, {"CLEAR", 1, 0, 0}}, 1,
             kCut},
    FileCase{"CutInsideTheKeyword", "PRINT 1 128\nCLE", {{"PRINT", 1, 128, 0}, {"CLE", 0, 0, 0}}, 3, kCut},
    FileCase{"CutBetweenCrAndLf", "PRINT 1 128\r", {{"PRINT", 1, 128, 0}}, 0, kCut},
    FileCase{"CutBeforeTheEndOfTextByte", "PRINT 1 128\x1A", {{"PRINT", 1, 128, 0}}, 0, kCut},
    FileCase{"CutLongComment", ";" + std::string(510, 'c') + ";x", {}, 1, kCut + kNoKeyword},
    FileCase{"EndOfTextByteAfterTheLineEnd", "PRINT 1 128\r\n\x1A", {{"PRINT", 1, 128, 0}}, 0},
    FileCase{"OneAndTwoBytes", "PRINT 1 128\nUPLINE 2 HFE H81\n",
             {{"PRINT", 1, 128, 0}, {"UPLINE", 2, 254, 129}}, 0},
    FileCase{"CrLfLineEnds", "PRINT 1 128\r\nGOTO\t1\tH82\r\n",
             {{"PRINT", 1, 128, 0}, {"GOTO", 1, 130, 0}}, 0},
    FileCase{"FreeTextAfterCodes", "PRINT 1 128 prints a line\nUPLINE 2 HFE H81 upper line\n",
             {{"PRINT", 1, 128, 0}, {"UPLINE", 2, 254, 129}}, 0},
    FileCase{"TwoByteLineNeedsItsFourthField", "UPLINE 2 HFE upper\n",
             {{"UPLINE", 2, 254, 0}}, 1},
    FileCase{"KeywordCopiedAsWritten", "print 1 128\nLEFT$ 1 HB2\n",
             {{"print", 1, 128, 0}, {"LEFT$", 1, 178, 0}}, 0},
    FileCase{"BytesNotOneOrTwo", "ODD 3 100 200\nZERO 0 5\n",
             {{"ODD", 3, 100, 0}, {"ZERO", 0, 5, 0}}, 2},
    FileCase{"MissingFields", "ALONE\nHALF 1\n",
             // ALONE: bytes missing (and so not 1 or 2), cod1 missing.
             {{"ALONE", 0, 0, 0}, {"HALF", 1, 0, 0}}, 4},
    FileCase{"LowerCaseHexIsNoNumber", "BAD 1 h1F\nNEXT 1 136\n",
             {{"BAD", 1, 0, 0}, {"NEXT", 1, 136, 0}}, 1},
    FileCase{"KeywordOf29Fits", std::string(29, 'K') + " 1 200\n",
             {{std::string(29, 'K'), 1, 200, 0}}, 0},
    FileCase{"KeywordOf30IsRefused", std::string(30, 'K') + " 1 200\nNEXT 1 136\n",
             {{"NEXT", 1, 136, 0}}, 1},
    FileCase{"CommentOf512Characters", ";" + k511 + "\nNEXT 1 136\n",
             // the 512th character, alone on the second piece, is a keyword line
             {{"c", 0, 0, 0}, {"NEXT", 1, 136, 0}}, 3},
    FileCase{"CommentWhoseSecondPieceIsAComment", ";" + std::string(510, 'c') + ";\nNEXT 1 136\n",
             {{"NEXT", 1, 136, 0}}, 0},
    FileCase{"CommentWhoseSecondPieceIsAKeyword", ";" + std::string(510, 'c') + "WAIT 1 151\n",
             {{"WAIT", 1, 151, 0}}, 0}
};
INSTANTIATE_TEST_SUITE_P(
    Files, KeywordFile, ::testing::ValuesIn(kFilesKeywordFileCases),
    kaldo_test::case_name<FileCase>);

// Two keywords more than fit. Both are refused with an error, the entries loaded before them stay
// as they were, and index 0 is still empty afterwards.
TEST(KeywordFile, LimitIs199Keywords) {
  std::string text;
  for (int i = 1; i <= 201; ++i) text += "K" + std::to_string(i) + " 1 " + std::to_string(i) + "\n";
  Loaded l;
  load(l, text);
  auto entries = l.entries();
  ASSERT_EQ(entries.size(), 199u);
  EXPECT_EQ(entries.back().id, "K199");
  EXPECT_EQ(l.t.err_count, 2);  // K200 and K201
  EXPECT_TRUE(l.t.rw_tab[0].id.empty());
}

TEST(KeywordFile, MissingFileIsError7AndAnEmptyTable) {
  Loaded l;
  // Exactly one error is expected: a file that cannot be opened must not add the error for an
  // empty table on top.
  EXPECT_EQ(ld_tab(l.t, "/nonexistent/KALDO.OVL"), 0);
  EXPECT_TRUE(l.entries().empty());
  EXPECT_EQ(l.t.err_count, 1);
  EXPECT_EQ(l.screen.out, kError7);
  // One line with the reason; an unopened file is not also called empty.
  EXPECT_EQ(l.screen.err.rfind("kaldo: /nonexistent/KALDO.OVL: cannot open: ", 0), 0u) << l.screen.err;
  EXPECT_EQ(count_of(l.screen.err, "\n"), 1) << l.screen.err;
}

// The third argument of ld_tab is the name put before its warnings; the calls without it get
// "kaldo". The two files also show the difference in weight: the cut one loads "PRINT 1 12" and
// counts no error, the one without keywords counts one.
TEST(KeywordFile, WarningsNameTheProgramThatLoads) {
  TempDir dir;
  dir.write("CUT.OVL", "; comment\nPRINT 1 12");
  dir.write("NONE.OVL", "; comment\n");
  kaldo_test::ScopedCwd cwd(dir.path);
  Loaded cut, none;
  ld_tab(cut.t, "CUT.OVL", "tmlist");
  EXPECT_EQ(cut.screen.err, "tmlist: CUT.OVL: the last line has no line end; is the file cut?\n");
  EXPECT_EQ(cut.t.err_count, 0);
  ld_tab(none.t, "NONE.OVL", "tremic-keywords");
  EXPECT_EQ(none.screen.err, "tremic-keywords: NONE.OVL: no keyword loaded; the keyword table is empty\n");
  EXPECT_EQ(none.t.err_count, 1);
}

// The name on disk is in lower case and the name asked for in upper case, so on a file system that
// tells the two apart a plain open would fail.
TEST(KeywordFile, NameIsLookedUpIgnoringCase) {
  TempDir dir;
  dir.write("kaldo.ovl", "PRINT 1 128\n");
  kaldo_test::ScopedCwd cwd(dir.path);
  Loaded l;
  ld_tab(l.t, "KALDO.OVL");
  EXPECT_EQ(l.entries().size(), 1u);
  EXPECT_EQ(l.t.err_count, 0);
}

// --- lookup --------------------------------------------------------------

struct KeywordLookupCase {
  const char* token;
  int index;
};

std::ostream& operator<<(std::ostream& os, const KeywordLookupCase& c) { return os << '"' << c.token << '"'; }

class KeywordLookup : public ::testing::TestWithParam<KeywordLookupCase> {};

// PRINT is in the table twice, at 1 and 3 and in different case, so the expected 1 shows that the
// earlier entry wins and that the case of the stored word is ignored as well as that of the token.
TEST_P(KeywordLookup, FindsTheFirstEntryIgnoringCase) {
  Loaded l;
  load(l, "print 1 128\nGOTO 1 130\nPRINT 1 200\nGOSUB 1 131\n");
  l.t.token = GetParam().token;
  EXPECT_EQ(srch_rw(l.t), GetParam().index);
}

// The result 0 means not found. The empty token needs its own case because unused entries have an
// empty id, and a search running on into them would take one for a match.
const KeywordLookup::ParamType kTokensKeywordLookupCases[] = {
    KeywordLookupCase{"PRINT", 1}, KeywordLookupCase{"Print", 1},
                          KeywordLookupCase{"goto", 2}, KeywordLookupCase{"GoSuB", 4},
                          KeywordLookupCase{"GO", 0},        // no prefix match
                          KeywordLookupCase{"GOSUBX", 0},
                          KeywordLookupCase{"", 0}
};
INSTANTIATE_TEST_SUITE_P(Tokens, KeywordLookup, ::testing::ValuesIn(kTokensKeywordLookupCases),
                         [](const ::testing::TestParamInfo<KeywordLookupCase>& info) {
                           return kaldo_test::spelled(info.param.token);
                         });

TEST(KeywordLookup, EmptyTableFindsNothing) {
  FakeConsole screen;
  Translator t(screen);
  t.token = "PRINT";
  EXPECT_EQ(srch_rw(t), 0);
}

TEST(KeywordLookup, LastOf199IsFound) {
  std::string text;
  for (int i = 1; i <= 199; ++i) text += "K" + std::to_string(i) + " 1 " + std::to_string(i) + "\n";
  Loaded l;
  load(l, text);
  l.t.token = "k199";
  EXPECT_EQ(srch_rw(l.t), 199);
}

// The 3 is the first index not printed: entries 1 and 2 appear and GOTO at 3 does not. Clearing
// the screen first leaves only the dump to compare.
TEST(KeywordDump, OneLinePerEntry) {
  Loaded l;
  load(l, "PRINT 1 128\nUPLINE 2 HFE H81\nGOTO 1 130\n");
  l.screen.out.clear();
  disp_tab1(l.t, 3);
  EXPECT_EQ(l.screen.out, "PRINT 1 128 0\nUPLINE 2 254 129\n");
}

// --- the shipped keyword file ---------------------------------------------

TEST(ShippedKeywordFile, LoadsCleanlyWithDistinctUsableCodes) {
  Loaded l;
  ld_tab(l.t, KALDO_SOURCE_DIR "/examples/KALDO.OVL");
  EXPECT_EQ(l.t.err_count, 0) << l.screen.out;
  const std::set<int> operator_bytes = {0xCE, 0xD7, 0xE0, 0xE2, 0xE3, 0xE5, 0xE7,
                                        0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF6};
  std::set<std::string> words;
  std::set<int> codes;
  std::set<int> prefixes;
  auto entries = l.entries();
  for (const tab1& e : entries) {
    std::string id(e.id.view());
    std::string upper;
    // The lexer ends an identifier at the first character that is neither letter nor digit, so a
    // keyword holding another character could not come back as one token. The words are compared
    // in upper case because the lookup ignores case and would not reach the second of two such
    // words.
    for (char c : id) {
      EXPECT_TRUE(is_letter(c) || is_digit(c)) << id;
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(words.insert(upper).second) << "duplicate keyword " << id;
    // An ASSERT, since the code computed below has a meaning only for one or two bytes.
    ASSERT_TRUE(e.bytes == 1 || e.bytes == 2) << id;
    int c1 = e.cod1 & 0xFF;
    EXPECT_GE(c1, 0x80) << id;
    EXPECT_EQ(operator_bytes.count(c1), 0u) << id;
    // Both lengths share one set: HFE H81 becomes 0xFE81, and with a first byte of 0x80 or more a
    // two-byte code cannot equal a one-byte one.
    int code = e.bytes == 1 ? c1 : (c1 << 8) | (e.cod2 & 0xFF);
    if (e.bytes == 2) {
      prefixes.insert(c1);
      EXPECT_GE(e.cod2 & 0xFF, 0x80) << id;
      EXPECT_EQ(operator_bytes.count(e.cod2 & 0xFF), 0u) << id;
    }
    EXPECT_TRUE(codes.insert(code).second) << "duplicate code of " << id;
  }
  // Done after the loop, because a prefix may turn up later in the file than the one-byte code it
  // clashes with. If the two were equal, the first byte would not tell how many bytes to read.
  for (int p : prefixes) EXPECT_EQ(codes.count(p), 0u) << "one-byte code equal to a prefix";
  for (const char* w : {"PRINT", "INPUT", "GOTO", "GOSUB", "RETURN", "FOR", "TO", "STEP", "NEXT",
                        "THEN", "ELSE", "AND", "OR", "NOT", "DIM", "IF", "END"})
    EXPECT_EQ(words.count(w), 1u) << w;
}

// --- through the program ---------------------------------------------------

TEST(KeywordFileRun, Error7IsShownOnScreenAndInTheListing) {
  TempDir dir;
  dir.write("KALDO.OVL", "PRINT 1 h80\n");
  dir.write("PROG.TME", "#CODE\n#CODE\n#END\n");
  auto r = kaldo_test::run_kaldo_process(dir, "PROG /l");
  EXPECT_EQ(r.code, 1);
  std::string screen = kaldo_test::after_header(r.screen);
  EXPECT_EQ(screen.rfind(kError7, 0), 0u) << screen;  // only the message, first
  std::string listing = dir.read("PROG.TXT");
  std::string lf;
  // Drops a CR only where an LF follows, so the expected text can be written with plain newlines
  // while a stray CR would still show up as a difference.
  for (std::size_t i = 0; i < listing.size(); ++i)
    if (!(listing[i] == '\r' && i + 1 < listing.size() && listing[i + 1] == '\n')) lf += listing[i];
  // The heading shows line 10 and the starting text of the line: four newlines.
  EXPECT_EQ(lf.rfind("\nlinea 10: \n\n\n\n>>  \n\n\n\nErrore: nel file delle parole chiave\n\n", 0), 0u)
      << lf;
}

}  // namespace
