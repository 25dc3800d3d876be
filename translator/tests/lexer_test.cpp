/*
 * Checks how source text is cut into lines and tokens. A Reader holds a Translator that reads from
 * a string; get_line puts the next logical line into t.line and sets the cursor to its start, and
 * nxt_tok then takes one token per call and leaves its code, class, text and value in the same
 * record. A line therefore has to be fetched before its first token is asked for, and some fields
 * keep their old content when a token does not set them. Many cases sit just below, at and just
 * above a limit: 29 characters for an identifier, 117 for a string, 510 for a line and 16 for a
 * block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "diagnostics.h"
#include "expected_messages.h"
#include "lexer.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;

// A state record reading the given source text.
struct Reader {
  FakeConsole screen;
  Translator t{screen};
  explicit Reader(const std::string& text) {
    t.inp_fp = InStream::from_bytes(text);
    t.file_in = "PROG.TME";
    t.file_included = "PROG.TME";
  }
  // The tokens of the next line, as "code:class" or "code:class:text".
  std::vector<std::string> tokens() {
    // The guard ends the loop after 50 tokens, so a lexer that failed to reach the end of the line
    // would give a wrong list and not a test that hangs.
    get_line(t);
    std::vector<std::string> out;
    for (int guard = 0; guard < 50; ++guard) {
      nxt_tok(t);
      out.push_back(describe());
      if (t.tok_cod == TK_CR) break;
    }
    return out;
  }
  // The text is added only for the codes that set t.token. "->" has a code in the same range as
  // the directives but leaves t.token with the last identifier, so TK_LABEL is taken out;
  // otherwise "->" would be described with a word that came before it. A number shows its value,
  // as in "6007:NUM=123", while a '_' before a name gives a bare "6008:NUM".
  std::string describe() const {
    std::string d = std::to_string(t.tok_cod) + ":" + std::string(t.tok_nam.view());
    if (t.tok_cod == TK_IDENT || t.tok_cod == TK_STRING || (t.tok_cod >= 5000 && t.tok_cod <= 5013 && t.tok_cod != TK_LABEL))
      d += ":" + std::string(t.token.view());
    if (t.tok_cod == TK_NUM) d += "=" + std::to_string(t.tok_val);
    return d;
  }
};

struct LexCase {
  const char* line;
  std::vector<std::string> tokens;
};

std::ostream& operator<<(std::ostream& os, const LexCase& c) {
  return os << ::testing::PrintToString(std::string(c.line));
}

class LexerTokens : public ::testing::TestWithParam<LexCase> {};

// Serves both the Lines and the Edges cases, so a line listed in either must read without any
// error.
TEST_P(LexerTokens, GivesTheTokens) {
  Reader r(GetParam().line);
  EXPECT_EQ(r.tokens(), GetParam().tokens);
  EXPECT_EQ(r.t.err_count, 0);
}

// Some pairs here differ in one detail. "<=" is one token but "=<" is two, and "&H" is one token
// but "&h" is not. "DECLVAR" is a directive while "declvar" is a name, and with "procedure" it is
// the lower-case form that counts. Digits without '_' come one at a time, so "9z" gives 9 and then
// z. "_65536" passes without an error and gives 0, its value in 16 bits; the first number refused
// as too large is 65537.
const LexerTokens::ParamType kLinesLexerTokensCases[] = {
    LexCase{"A = 1 ' note\n", {"6003:IDENT:A", "6001:=", "6001:1", "6002:CR"}},
    LexCase{"_123\n", {"6007:NUM=123", "6002:CR"}},
    LexCase{"_65536\n", {"6007:NUM=0", "6002:CR"}},
    LexCase{"_65535\n", {"6007:NUM=65535", "6002:CR"}},
    LexCase{"_X1\n", {"6008:NUM", "6003:IDENT:X1", "6002:CR"}},
    LexCase{"A_B\n", {"6003:IDENT:A", "6008:NUM", "6003:IDENT:B", "6002:CR"}},
    LexCase{"a<>b\n", {"6003:IDENT:a", "6005:<>", "6003:IDENT:b", "6002:CR"}},
    LexCase{"a<=b\n", {"6003:IDENT:a", "6005:<=", "6003:IDENT:b", "6002:CR"}},
    LexCase{"a>=b\n", {"6003:IDENT:a", "6005:>=", "6003:IDENT:b", "6002:CR"}},
    LexCase{"=< =>\n", {"6001:=", "6001:<", "6001:=", "6001:>", "6002:CR"}},
    LexCase{"&HFF\n", {"6005:&H", "6003:IDENT:FF", "6002:CR"}},
    LexCase{"&hFF\n", {"6001:&", "6003:IDENT:hFF", "6002:CR"}},
    LexCase{"->LOOP\n", {"5003:->", "6003:IDENT:LOOP", "6002:CR"}},
    LexCase{"-x\n", {"6001:-", "6003:IDENT:x", "6002:CR"}},
    LexCase{"declvar PROCEDURE procedure\n",
            {"6003:IDENT:declvar", "6003:IDENT:PROCEDURE", "5011:procedure:procedure", "6002:CR"}},
    LexCase{"#DECLVAR #END # CODE\n",
            {"6001:#", "5000:DECLVAR:DECLVAR", "6001:#", "5001:END:END", "6001:#",
             "5004:CODE:CODE", "6002:CR"}},
    LexCase{"\"AB\"\"XY\"\n", {"6004:\":\"AB\"", "6004:\":\"XY\"", "6002:CR"}},
    LexCase{"\"\"\n", {"6004:\":\"\"", "6002:CR"}},
    LexCase{"PRINT \"a 'b\" ' c\n", {"6003:IDENT:PRINT", "6004:\":\"a 'b\"", "6002:CR"}},
    LexCase{"  \t \n", {"6002:CR"}},
    LexCase{" ' indented comment\n", {"6002:CR"}},
    LexCase{"x$,;:().\n",
            {"6003:IDENT:x", "6001:$", "6001:,", "6001:;", "6001::", "6001:(", "6001:)",
             "6001:.", "6002:CR"}},
    LexCase{"A1b2 9z\n", {"6003:IDENT:A1b2", "6001:9", "6003:IDENT:z", "6002:CR"}},
    // A last line without its newline still ends in the end-of-line token.
    LexCase{"#END", {"6001:#", "5001:END:END", "6002:CR"}}
};
INSTANTIATE_TEST_SUITE_P(
    Lines, LexerTokens, ::testing::ValuesIn(kLinesLexerTokensCases),
    [](const ::testing::TestParamInfo<LexCase>& info) { return kaldo_test::spelled(info.param.line); });

// The six characters past the limit are dropped but still read, so the token after the name is '+'
// and not a second name "QQQQQQ".
TEST(Lexer, IdentifierKeepsTwentyNineCharacters) {
  std::string name(35, 'Q');
  Reader r(name + "+\n");
  auto toks = r.tokens();
  ASSERT_EQ(toks.size(), 3u);
  EXPECT_EQ(toks[0], "6003:IDENT:" + std::string(29, 'Q'));
  EXPECT_EQ(toks[1], "6001:+");
}

// Asking again at the end of the line must give the same answer and leave the cursor in place. The
// text without a newline is the harder one, since there the cursor can rest only on the end of the
// line.
TEST(Lexer, EndOfLineRepeatsAndNeverPassesTheTerminator) {
  for (const char* text : {"x\n", "x"}) {
    Reader r(text);
    get_line(r.t);
    nxt_tok(r.t);
    for (int i = 0; i < 3; ++i) {
      nxt_tok(r.t);
      EXPECT_EQ(r.t.tok_cod, TK_CR) << text;
      EXPECT_LE(r.t.source, r.t.line.size()) << text;
    }
  }
}

struct NumberErrorCase {
  const char* name;
  const char* line;
  int error;
  uint16_t value;
  int count;
};

std::ostream& operator<<(std::ostream& os, const NumberErrorCase& c) { return os << c.name; }

class LexerNumberErrors : public ::testing::TestWithParam<NumberErrorCase> {};

// The token is still a number after the error, so the caller can go on, but its value is 0 and not
// the wrapped one: 70000 would otherwise come out as 4464.
TEST_P(LexerNumberErrors, ReportsAndGivesTheValue) {
  Reader r(GetParam().line);
  get_line(r.t);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_cod, TK_NUM);
  EXPECT_EQ(r.t.tok_val, GetParam().value);
  EXPECT_EQ(r.t.err_count, GetParam().count);
  EXPECT_NE(r.screen.out.find(kaldo_test::message(GetParam().error)), std::string::npos);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_cod, TK_CR);  // every digit was consumed
}

// The last case is refused for its length alone, since its value is 7. Leading zeros are no fault
// in themselves: "_000001" in the Edges cases gives 1 without an error.
const LexerNumberErrors::ParamType kNumbersLexerNumberErrorsCases[] = {
    NumberErrorCase{"Above65536", "_70000\n", 22, 0, 1},
                               NumberErrorCase{"JustAbove65536", "_65537\n", 22, 0, 1},
                               // 40 digits, too large: error 22 alone, not 36 besides
                               NumberErrorCase{"FortyDigits", "_1234567890123456789012345678901234567890\n", 22, 0, 1},
                               NumberErrorCase{"FortyDigitsOfSmallValue", "_0000000000000000000000000000000000000007\n", 36, 0, 1}
};
INSTANTIATE_TEST_SUITE_P(Numbers, LexerNumberErrors, ::testing::ValuesIn(kNumbersLexerNumberErrorsCases),
                         kaldo_test::case_name<NumberErrorCase>);

TEST(Lexer, UnderscoreBeforeNothingIsError23) {
  Reader r("_ +\n");
  get_line(r.t);
  // Set by hand because this is the first token of the line: what is left in the two fields after
  // the refusal can be checked only if their content was known before.
  r.t.tok_cod = TK_IDENT;
  r.t.tok_nam = "IDENT";
  nxt_tok(r.t);
  EXPECT_EQ(r.t.err_count, 1);
  EXPECT_EQ(r.t.tok_cod, TK_IDENT);  // left as it was
  EXPECT_EQ(r.t.tok_nam, "_DENT");   // but for its first character
  EXPECT_NE(r.screen.out.find(kaldo_test::message(23)), std::string::npos);
}

// The refused string keeps its opening quote and its text in t.token but leaves the code of the
// token before it. The newline is not swallowed, so the next call still finds the end of the line.
TEST(Lexer, UnterminatedStringIsError17) {
  Reader r("PRINT \"abc\n");
  get_line(r.t);
  nxt_tok(r.t);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.err_count, 1);
  EXPECT_EQ(r.t.token, "\"abc");
  EXPECT_EQ(r.t.tok_cod, TK_IDENT);  // unchanged from PRINT
  EXPECT_EQ(r.t.next_ch, '\n');
  nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_cod, TK_CR);
}

// The lexer says itself which token it refused: every token read after a
// refused one, of whatever kind, is a token again. Strings and '_' forms
// also on their slower paths (a number of six digits, a cut string, a
// string near the end of the line's buffer).
TEST(Lexer, RefusedTokensAreFlaggedAndTheNextTokenIsNot) {
  Reader r("_ A _ PRINT _ _5 _ _X _ \"s\" _ + _ <= _ & _ -> _ _123456 _ \"" + std::string(130, 'c') +
           "\" _ ' note\n");
  get_line(r.t);
  std::vector<int> flags;
  for (int guard = 0; guard < 40; ++guard) {
    nxt_tok(r.t);
    flags.push_back(r.t.tok_refused);
    // Both conditions are needed: a refused token leaves tok_cod as it was, so TK_CR alone could
    // be left over from earlier.
    if (r.t.tok_cod == TK_CR && r.t.tok_refused == 0) break;
  }
  // "_X" is two tokens: '_' before a name, then the name.
  EXPECT_EQ(flags, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
  for (const char* line : {"\"open\n", "_\n", "\"open", "_"}) {
    // The blanks put the token 20 characters before the limit of 510, where a scan in blocks comes
    // close to the end of the buffer.
    Reader at(std::string(490, ' ') + line);
    get_line(at.t);
    nxt_tok(at.t);
    EXPECT_EQ(at.t.tok_refused, 1) << line;
    nxt_tok(at.t);
    EXPECT_EQ(at.t.tok_refused, 0) << line;
    EXPECT_EQ(at.t.tok_cod, TK_CR) << line;
  }
}

TEST(Lexer, LongStringIsCutAndReported) {
  std::string text(130, 's');
  Reader r("\"" + text + "\" x\n");
  get_line(r.t);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_cod, TK_STRING);
  EXPECT_EQ(r.t.token, "\"" + std::string(117, 's') + "\"");
  EXPECT_EQ(r.t.err_count, 1);
  EXPECT_NE(r.screen.out.find(kaldo_test::message(35)), std::string::npos);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.token, "x");  // reading goes on after the closing quote
}

// The longest string that needs no cut; one that lost its last character here would mean the limit
// is off by one.
TEST(Lexer, StringOf117CharactersFitsWhole) {
  std::string text(117, 'k');
  Reader r("\"" + text + "\"\n");
  get_line(r.t);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.token, "\"" + text + "\"");
  EXPECT_EQ(r.t.err_count, 0);
}

// Four calls read abc, '+', the number and '('. The class name follows the latest token but the
// text does not, so t.token may be older than t.tok_cod, and code that uses it has to look at the
// code first.
TEST(Lexer, TokenKeepsTheLastIdentifierAfterOtherTokens) {
  Reader r("abc + _5 (\n");
  get_line(r.t);
  for (int i = 0; i < 4; ++i) nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_nam, "(");
  EXPECT_EQ(r.t.token, "abc");
}

// The flag is set by hand before the line of blanks, whose only token is the end of the line. It
// has to survive that one and fall to 0 at x, the first real token.
TEST(Lexer, EmptyIsClearedByTokensButNotByEndOfLine) {
  Reader r("  \nx\n");
  get_line(r.t);
  r.t.empty = 1;
  nxt_tok(r.t);
  EXPECT_EQ(r.t.empty, 1);
  get_line(r.t);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.empty, 0);
}

// After K and '=' the cursor stands before the blanks. The peek must see the quote behind them and
// leave the cursor where it was, since the next nxt_tok starts from there.
TEST(Lexer, SbirciaCharPeeksPastBlanks) {
  Reader r("K =  \t\"x\"\n");
  get_line(r.t);
  nxt_tok(r.t);
  nxt_tok(r.t);
  std::size_t at = r.t.source;
  EXPECT_EQ(sbircia_char(r.t), '"');
  EXPECT_EQ(r.t.source, at);
}

TEST(Lexer, HighBytesAreSingleCharacters) {
  // The literal is split after \xE9 because b is a hexadecimal digit and would be read as part of
  // the escape. The split strings further down have the same reason where a hexadecimal digit
  // follows.
  Reader r("a\xE9" "b\n");
  auto toks = r.tokens();
  ASSERT_EQ(toks.size(), 4u);
  EXPECT_EQ(toks[0], "6003:IDENT:a");
  EXPECT_EQ(toks[1], "6001:\xE9");
  EXPECT_EQ(toks[2], "6003:IDENT:b");
}

// ---- token edges: lengths and places around the 16-byte blocks the
// scans read, the end of the line's buffer, NUL and high bytes ----

struct PlacedIdentifier {
  std::size_t offset;  // blanks before it
  std::size_t length;
};

std::ostream& operator<<(std::ostream& os, const PlacedIdentifier& c) {
  return os << c.offset << " blanks, " << c.length << " characters";
}

class LexerIdentifierPlaces : public ::testing::TestWithParam<PlacedIdentifier> {};

// An identifier of letters and digits, different at each place.
std::string identifier_of(std::size_t length) {
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name += i % 3 == 2 ? static_cast<char>('0' + i % 10) : static_cast<char>('a' + i % 26);
  return name;
}

// The text is cut to 29 characters, but the cursor must end after the whole name: with 3 blanks
// and 40 characters it would stand at 43. The three endings put another token, the newline or the
// bare end of the text right behind the name.
TEST_P(LexerIdentifierPlaces, KeepsTwentyNineCharactersAndReadsOnAfterIt) {
  const PlacedIdentifier& c = GetParam();
  std::string name = identifier_of(c.length);
  for (const char* after : {"+\n", "\n", ""}) {
    // Leaves out lines that would be too long: a name ending at 510 with a '+' behind it makes 511
    // characters, which get_line would cut and report, and the check for no errors would fail.
    if (c.offset + c.length + (after[0] == '+') > static_cast<std::size_t>(kMaxLine)) continue;
    Reader r(std::string(c.offset, ' ') + name + after);
    get_line(r.t);
    nxt_tok(r.t);
    EXPECT_EQ(r.describe(), "6003:IDENT:" + name.substr(0, 29)) << after;
    EXPECT_EQ(r.t.token_start, c.offset);
    EXPECT_EQ(r.t.source, c.offset + c.length);
    EXPECT_EQ(r.t.next_ch, after[0]);
    nxt_tok(r.t);
    if (after[0] == '+') {
      EXPECT_EQ(r.describe(), "6001:+");
      nxt_tok(r.t);
    }
    EXPECT_EQ(r.t.tok_cod, TK_CR) << after;
    EXPECT_EQ(r.t.err_count, 0);
  }
}

// The second group starts at 480 - 40 = 440 at the lowest, well above the offsets of the first, so
// no place comes twice. That matters because the case names are made from offset and length and
// must be distinct.
std::vector<PlacedIdentifier> identifier_places() {
  std::vector<PlacedIdentifier> places;
  for (std::size_t offset : {0, 1, 15, 16, 17, 47, 48, 63, 64, 65})
    for (std::size_t length : {1, 14, 15, 16, 17, 29, 30, 31, 32, 33, 40, 63, 64, 65}) places.push_back({offset, length});
  // Near the end of a line of 510 characters, where no block or window fits.
  for (std::size_t length : {1, 2, 14, 15, 16, 17, 29, 30, 40})
    for (std::size_t end : {480, 495, 496, 497, 510}) places.push_back({end - length, length});
  return places;
}

INSTANTIATE_TEST_SUITE_P(Places, LexerIdentifierPlaces, ::testing::ValuesIn(identifier_places()),
                         [](const ::testing::TestParamInfo<PlacedIdentifier>& info) {
                           return "At" + std::to_string(info.param.offset) + "Length" + std::to_string(info.param.length);
                         });

// A scan that reads whole blocks looks at bytes behind the end of the text. They have to be zero
// before any line has been read, or the result could depend on what the memory held. The ASSERT
// stops at the first byte that is not.
TEST(Lexer, TheLineBufferIsDefinedPastItsTextFromTheStart) {
  FakeConsole screen;
  Translator t{screen};
  const char* buffer = t.line.c_str();
  for (std::size_t i = t.line.size(); i < decltype(t.line)::capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

// Puts each kind of near miss beside the real name: one letter more, as in IFF or PROCS, a bare
// beginning, as in I, and another case, as in Procedure. None of these may be taken for the
// directive.
TEST(Lexer, DirectiveNamesAreToldApartAtTheirLengths) {
  Reader r("IF IFF I END ENDE ENDIF ENDINCLUDE ENDINCLUDES PAGE PROC PROCS procedure Procedure DECLFAST\n");
  EXPECT_EQ(r.tokens(),
            (std::vector<std::string>{"5008:IF:IF", "6003:IDENT:IFF", "6003:IDENT:I", "5001:END:END",
                                      "6003:IDENT:ENDE", "5009:ENDIF:ENDIF", "5013:ENDINCLUDE:ENDINCLUDE",
                                      "6003:IDENT:ENDINCLUDES", "5006:PAGE:PAGE", "5007:PROC:PROC",
                                      "6003:IDENT:PROCS", "5011:procedure:procedure", "6003:IDENT:Procedure",
                                      "5005:DECLFAST:DECLFAST", "6002:CR"}));
}

// Words of a directive's first letter and length that differ from it in
// one byte: in the first half only, in the second half only, at the last
// byte. Each is an identifier, also where the line's buffer ends.
TEST(Lexer, NearDirectiveNamesAreIdentifiers) {
  const char* near[] = {
      "DECLARE",    "DXCLVAR",    "DECLVAX",    "ENDIT",      "ENDPROX",   "ENXPROC",   "INCLUDX",
      "IXCLUDE",    "DECLCONSX",  "DXCLCONST",  "DECLFASX",   "DXCLFAST",  "procedurX", "pXocedure",
      "ENDINCLUDX", "EXDINCLUDE", "ENDINXLUDE", "CODX",       "PAGX",      "PROX",      "EXD"};
  for (const char* word : near) {
    // Tries each word at the start of the line and again with its end at column 500, so the
    // comparison also runs close to the end of the buffer.
    for (std::size_t indent : {std::size_t{0}, 500 - std::string(word).size()}) {
      Reader r(std::string(indent, ' ') + word + "\n");
      EXPECT_EQ(r.tokens(), (std::vector<std::string>{"6003:IDENT:" + std::string(word), "6002:CR"}))
          << word << " at " << indent;
    }
  }
}

// 500 blanks and the 10 letters make exactly 510 characters, the longest line that is not cut, so
// the name ends where the text of a line can end at all.
TEST(Lexer, DirectiveNameAtTheEndOfALongLine) {
  Reader r(std::string(500, ' ') + "ENDINCLUDE\n");
  EXPECT_EQ(r.tokens(), (std::vector<std::string>{"5013:ENDINCLUDE:ENDINCLUDE", "6002:CR"}));
}

TEST(Lexer, NulAndHighBytesNextToIdentifiers) {
  // The length is given because a string built from a plain literal would stop at the NUL. The 10
  // bytes include the newline; the expected "6001:" with its NUL has 6 for the same reason.
  Reader r(std::string("ab\0cd\xE9" "ef\x80\n", 10));
  EXPECT_EQ(r.tokens(), (std::vector<std::string>{"6003:IDENT:ab", std::string("6001:\0", 6), "6003:IDENT:cd",
                                                  "6001:\xE9", "6003:IDENT:ef", "6001:\x80", "6002:CR"}));
  EXPECT_EQ(r.t.err_count, 0);
}

// The largest count fills the line: x, 508 blanks and y are 510 characters. The second Reader lets
// the blanks run to the end of the text without a newline, where skipping them must stop at
// line.size() and leave '\0' as the next character.
TEST(Lexer, BlankRunsOfEveryLengthBeforeAToken) {
  for (std::size_t blanks : {1, 2, 15, 16, 17, 31, 32, 33, 100, 495, 496, 497, 508}) {
    for (char blank : {' ', '\t'}) {
      std::string line = "x" + std::string(blanks, blank) + "y";
      Reader r(line + "\n");
      EXPECT_EQ(r.tokens(), (std::vector<std::string>{"6003:IDENT:x", "6003:IDENT:y", "6002:CR"})) << blanks;
      Reader at_end(line.substr(0, 1) + std::string(blanks, blank));  // blanks to the end, no newline
      get_line(at_end.t);
      nxt_tok(at_end.t);
      nxt_tok(at_end.t);
      EXPECT_EQ(at_end.t.next_ch, '\0') << blanks;
      EXPECT_EQ(at_end.t.tok_cod, TK_CR);
      EXPECT_EQ(at_end.t.source, at_end.t.line.size());
    }
  }
}

// Each text has an apostrophe at places 0, 7, 14 and so on, which would begin a comment outside a
// string, so a scan that looked for comments inside the quotes would lose the rest.
TEST(Lexer, StringsOfEveryLengthAroundTheBlocks) {
  for (std::size_t offset : {0, 1, 15, 16, 17, 470, 480, 481, 495, 496, 497}) {
    for (std::size_t length : {0, 1, 13, 14, 15, 16, 29, 30, 31, 32, 117}) {
      // The 3 stands for the two quotes and the x behind them. At offset 497 only the lengths 0
      // and 1 still fit into 510.
      if (offset + length + 3 > static_cast<std::size_t>(kMaxLine)) continue;
      std::string text(length, 's');
      for (std::size_t i = 0; i < length; i += 7) text[i] = '\'';
      Reader r(std::string(offset, ' ') + "\"" + text + "\"x\n");
      get_line(r.t);
      nxt_tok(r.t);
      EXPECT_EQ(r.t.tok_refused, 0);
      EXPECT_EQ(r.describe(), "6004:\":\"" + text + "\"") << offset << " " << length;
      EXPECT_EQ(r.t.token_start, offset);
      EXPECT_EQ(r.t.next_ch, 'x');
      nxt_tok(r.t);
      EXPECT_EQ(r.t.token, "x");
      EXPECT_EQ(r.t.err_count, 0);
    }
  }
}

// A NUL inside the quotes is text like any other byte and does not end the string. The second
// string has neither closing quote nor newline, so its scan must stop at the end of the line, and
// it leaves the code of the first string in place.
TEST(Lexer, StringWithANulInsideAndAnUnclosedOneAtTheEnd) {
  Reader r(std::string("\"a\0b\" \"c", 8));
  get_line(r.t);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.token, std::string("\"a\0b\"", 5));
  nxt_tok(r.t);  // unterminated at the end of a line without newline
  EXPECT_EQ(r.t.token, "\"c");
  EXPECT_EQ(r.t.tok_cod, TK_STRING);  // left from the first
  EXPECT_EQ(r.t.err_count, 1);
  EXPECT_NE(r.screen.out.find(kaldo_test::message(17)), std::string::npos);
}

// 500 blanks, the quote and 8 letters end at 509, which is where the cursor has to stop, on the
// newline.
TEST(Lexer, UnterminatedStringNearTheEndOfALongLine) {
  Reader r(std::string(500, ' ') + "\"abcdefgh\n");
  get_line(r.t);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.token, "\"abcdefgh");
  EXPECT_EQ(r.t.source, 509u);
  EXPECT_EQ(r.t.next_ch, '\n');
  EXPECT_EQ(r.t.err_count, 1);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_cod, TK_CR);
}

// These run through the same test as the Lines cases. They put two-character tokens at the very
// end of the text, where there is nothing behind them to look at, and set blanks between '<' and
// '=' so that the two must not be joined. "_65535x" shows that a number ends at the first
// character that is no digit, with x read as a name.
const LexerTokens::ParamType kEdgesLexerTokensCases[] = {
    LexCase{"_0 _00001 _65536 _1 _65535x\n",
            {"6007:NUM=0", "6007:NUM=1", "6007:NUM=0", "6007:NUM=1", "6007:NUM=65535", "6003:IDENT:x",
             "6002:CR"}},
    LexCase{"_000001\n", {"6007:NUM=1", "6002:CR"}},  // six digits, small value
    LexCase{"_a _Z9\n", {"6008:NUM", "6003:IDENT:a", "6008:NUM", "6003:IDENT:Z9", "6002:CR"}},
    LexCase{"a<", {"6003:IDENT:a", "6001:<", "6002:CR"}},
    LexCase{"&H", {"6005:&H", "6002:CR"}},
    LexCase{"->", {"5003:->", "6002:CR"}},
    LexCase{"- > < = > = <\n", {"6001:-", "6001:>", "6001:<", "6001:=", "6001:>", "6001:=", "6001:<", "6002:CR"}},
    LexCase{"x'", {"6003:IDENT:x", "6002:CR"}},
    LexCase{"\t'\n", {"6002:CR"}}
};
INSTANTIATE_TEST_SUITE_P(
    Edges, LexerTokens, ::testing::ValuesIn(kEdgesLexerTokensCases),
    [](const ::testing::TestParamInfo<LexCase>& info) { return kaldo_test::spelled(info.param.line); });

// One number has six digits and the other five, and both are above 65536. Each must give 0 and one
// error of its own, and reading must go on behind it.
TEST(Lexer, LongNumbersAfterUnderscoreAreReported) {
  Reader r("_123456 _65537\n");
  get_line(r.t);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_cod, TK_NUM);
  EXPECT_EQ(r.t.tok_val, 0);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_val, 0);
  EXPECT_EQ(r.t.err_count, 2);
  nxt_tok(r.t);
  EXPECT_EQ(r.t.tok_cod, TK_CR);
}

// ---- get_line: comments, blank lines, continuation lines, counting ----

TEST(GetLine, SkipsCommentAndBlankLinesAndCountsThem) {
  Reader r("' one\n\n   \nx\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line, "   \n");  // a line of blanks is not blank
  EXPECT_EQ(r.t.source_line, 3);
  get_line(r.t);
  EXPECT_EQ(r.t.line, "x\n");
  EXPECT_EQ(r.t.source_line, 4);
}

// The newline of the first line and the '&' are dropped, which joins "PRINT A;" and " B". One call
// takes one continuation at most, so the second '&' line comes out by itself. The line y is the
// fourth of the file but is counted as 3.
TEST(GetLine, JoinsOneContinuationLine) {
  Reader r("PRINT A;\n& B\n& E\ny\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line, "PRINT A; B\n");
  EXPECT_EQ(r.t.source_line, 1);
  get_line(r.t);
  EXPECT_EQ(r.t.line, "& E\n");  // stands alone and begins with '&'
  EXPECT_EQ(r.t.source_line, 2);
  get_line(r.t);
  EXPECT_EQ(r.t.source_line, 3);  // one lower per continuation so far
}

// The '&' in the first column decides, whatever follows it: "&H10" loses its '&' and the rest is
// added directly behind Y.
TEST(GetLine, AmpersandHLineIsAContinuation) {
  Reader r("X = Y\n&H10\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line, "X = YH10\n");
}

// The joining comes before the tokens are read, so the line is "x ' notey" and the comment runs to
// its end, y included.
TEST(GetLine, ContinuationOfACommentIsDroppedWithIt) {
  Reader r("x ' note\n&y\n");
  auto toks = r.tokens();
  EXPECT_EQ(toks, (std::vector<std::string>{"6003:IDENT:x", "6002:CR"}));
}

// To find a continuation get_line has to look at the start of the next line. Here that is a
// comment, and looking at it must not take anything away from it or from the line after it.
TEST(GetLine, LineAfterAContinuationIsReadWhole) {
  Reader r("a\n' c\nb\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line, "a\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line, "b\n");
  EXPECT_EQ(r.t.source_line, 3);
}

// The line keeps 510 characters and its newline at index 510. The 90 characters left over are
// thrown away with the rest of the line; otherwise they would come back as the next line.
TEST(GetLine, OverlongLineIsCutTo510AndReported) {
  Reader r(std::string(600, 'a') + "\nnext\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line.size(), 511u);
  EXPECT_EQ(r.t.line[510], '\n');
  EXPECT_EQ(r.t.err_count, 1);
  EXPECT_NE(r.screen.out.find(kaldo_test::message(34)), std::string::npos);
  get_line(r.t);
  EXPECT_EQ(r.t.line, "next\n");
}

// The limit applies to the joined text: 400 and 200 characters each fit alone, but together they
// are 90 too many, and that is reported once.
TEST(GetLine, OverlongJoinedLineIsCut) {
  Reader r(std::string(400, 'a') + "\n&" + std::string(200, 'b') + "\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line.size(), 511u);
  EXPECT_EQ(r.t.err_count, 1);
}

TEST(GetLine, Line510LongIsKeptWhole) {
  Reader r(std::string(510, 'a') + "\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line.size(), 511u);
  EXPECT_EQ(r.t.err_count, 0);
}

// A source that ends before a line is found ends the run by an exception, not by a return value,
// so the callers need no check after get_line. The message is shown and one key is taken, but
// err_count stays 0.
TEST(GetLine, EndOfInputAbortsWithTheMessage) {
  Reader r("' only a comment\n");
  EXPECT_THROW(get_line(r.t), RunEnd);
  EXPECT_EQ(r.screen.out,
            "Raggiunta la fine del file sorgente in modo irregolare\n"
            "Errori - premere un tasto per proseguire\n");
  EXPECT_EQ(r.screen.keys, 1);
  EXPECT_EQ(r.t.err_count, 0);
}

// The byte 0x1A ends the text, so a source that starts with it is as empty as one without any
// bytes, even if more text follows.
TEST(GetLine, EmptyInputIsTheIrregularEnd) {
  for (const char* text : {"", "\x1A", "\x1A" "x\n"}) {
    Reader r(text);
    EXPECT_THROW(get_line(r.t), RunEnd) << ::testing::PrintToString(std::string(text));
    EXPECT_EQ(r.screen.out.rfind("Raggiunta la fine del file sorgente in modo irregolare\n", 0), 0u)
        << ::testing::PrintToString(std::string(text));
  }
}

// Lines taken whole, around the block size and the limit: the text, the
// counters the diagnostics read and the cursor as the lexer finds them.
struct WholeLineCase {
  const char* name;
  std::string source;
  std::string line;  // the first line get_line gives
  int source_line;
  // The number of the line in the file itself, where continuation lines count too; source_line
  // leaves them out.
  std::size_t first_physical;
  // The place in the joined line where the text of the continuation begins, or kNoIndex if there
  // was none.
  std::size_t join_at;
};

void PrintTo(const WholeLineCase& c, std::ostream* os) { *os << c.name; }

class GetLineWhole : public ::testing::TestWithParam<WholeLineCase> {};

// Besides the text this fixes the state nxt_tok starts from: the cursor at 0, the first character
// already in next_ch and no token begun. next_ch holds a signed character, hence the cast.
TEST_P(GetLineWhole, GivesTheLineAndItsPlace) {
  const WholeLineCase& c = GetParam();
  Reader r(c.source);
  get_line(r.t);
  EXPECT_EQ(std::string(r.t.line.view()), c.line);
  EXPECT_EQ(r.t.source_line, c.source_line);
  EXPECT_EQ(r.t.line_first_physical, c.first_physical);
  EXPECT_EQ(r.t.join_at, c.join_at);
  EXPECT_EQ(r.t.token_start, Translator::kNoIndex);
  EXPECT_EQ(r.t.source, 0u);
  EXPECT_EQ(r.t.next_ch, static_cast<signed char>(c.line[0]));
  EXPECT_EQ(r.t.err_count, 0);
}

std::string many(std::size_t n, char c = 'a') { return std::string(n, c); }

const GetLineWhole::ParamType kLinesGetLineWholeCases[] = {
    WholeLineCase{"OneCharacter", "x\ny\n", "x\n", 1, 1, Translator::kNoIndex},
    WholeLineCase{"FifteenAndLf", many(15) + "\n", many(15) + "\n", 1, 1, Translator::kNoIndex},
    WholeLineCase{"SixteenAndLf", many(16) + "\n", many(16) + "\n", 1, 1, Translator::kNoIndex},
    WholeLineCase{"ThirtyTwoAndLf", many(32) + "\nz\n", many(32) + "\n", 1, 1, Translator::kNoIndex},
    WholeLineCase{"LastLineWithoutLf", "abc", "abc", 1, 1, Translator::kNoIndex},
    WholeLineCase{"LastLineOf510WithoutLf", many(510), many(510), 1, 1, Translator::kNoIndex},
    WholeLineCase{"Of509AndLf", many(509) + "\nb\n", many(509) + "\n", 1, 1, Translator::kNoIndex},
    WholeLineCase{"NulBytesAreKept", std::string("a\0b\n", 4), std::string("a\0b\n", 4), 1, 1,
                  Translator::kNoIndex},
    WholeLineCase{"CrLfEnded", "ab\r\ncd\r\n", "ab\n", 1, 1, Translator::kNoIndex},
    WholeLineCase{"AfterCommentAndBlankLines", "' c\n\nab\n", "ab\n", 3, 3, Translator::kNoIndex},
    WholeLineCase{"ContinuedAfterAComment", "' c\nab\n&cd\n", "abcd\n", 2, 2, 2},
    WholeLineCase{"ContinuedAtTheBlockSize", many(16) + "\n&" + many(16, 'b') + "\n",
                  many(16) + many(16, 'b') + "\n", 1, 1, 16},
    WholeLineCase{"ContinuedWithoutLf", "ab\n&cd", "abcd", 1, 1, 2},
    WholeLineCase{"CommentBetweenALineAndItsContinuation", "ab\n' c\n&cd\n", "ab\n", 1, 1,
                  Translator::kNoIndex},
    WholeLineCase{"ContinuedNearTheLimit", many(470) + "\n&" + many(30, 'b') + "\n",
                  many(470) + many(30, 'b') + "\n", 1, 1, 470},
    WholeLineCase{"ContinuationUpToTheLimit", many(400) + "\n&" + many(110, 'b') + "\n",
                  many(400) + many(110, 'b') + "\n", 1, 1, 400},
    WholeLineCase{"ContinuationOfAnEmptyRest", "ab\n&\n", "ab\n", 1, 1, 2},
    WholeLineCase{"AmpersandAsTheLastByte", "ab\n&", "ab", 1, 1, 2},
    WholeLineCase{"EndedByCtrlZ", "ab\x1A" "cd\n", "ab", 1, 1, Translator::kNoIndex},
    WholeLineCase{"CtrlZBeforeAContinuation", "ab\n\x1A&cd\n", "ab\n", 1, 1,
                  Translator::kNoIndex}
};
INSTANTIATE_TEST_SUITE_P(
    Lines, GetLineWhole, ::testing::ValuesIn(kLinesGetLineWholeCases),
    kaldo_test::case_name<WholeLineCase>);

// 509 and 5 characters are 514, so 4 are cut, with one error for both parts together. The line
// after it is the second one counted but the third in the file.
TEST(GetLine, LongLineContinuedIsCutOnce) {
  Reader r(many(509) + "\n&" + many(5, 'b') + "\nnext\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line.size(), 511u);
  EXPECT_EQ(r.t.join_at, 509u);
  EXPECT_EQ(r.t.err_count, 1);
  get_line(r.t);
  EXPECT_EQ(r.t.line, "next\n");
  EXPECT_EQ(r.t.source_line, 2);
  EXPECT_EQ(r.t.line_first_physical, 3u);
}

// One character more than in "ContinuationUpToTheLimit": the last b is dropped and the newline
// still closes the line.
TEST(GetLine, ContinuationOneCharacterTooLongIsCut) {
  Reader r(many(400) + "\n&" + many(111, 'b') + "\n");
  get_line(r.t);
  EXPECT_EQ(std::string(r.t.line.view()), many(400) + many(110, 'b') + "\n");
  EXPECT_EQ(r.t.err_count, 1);
}

TEST(GetLine, RewoundInputGivesTheSameLines) {
  Reader r("a\n' c\nbb\n&cc\n" + many(40) + "\n");
  std::vector<std::string> first, again;
  for (int i = 0; i < 3; ++i) {
    get_line(r.t);
    first.emplace_back(r.t.line.view());
    first.back() += "@" + std::to_string(r.t.source_line) + "/" + std::to_string(r.t.line_first_physical);
  }
  // Rewinding the input is enough to make line_first_physical start from 1 again, but source_line
  // belongs to the Translator and has to be set back by the caller. The third line shows both
  // counters: it is "@4/5", since the continuation took a line of the file without being counted.
  r.t.inp_fp->rewind();
  r.t.source_line = 0;
  for (int i = 0; i < 3; ++i) {
    get_line(r.t);
    again.emplace_back(r.t.line.view());
    again.back() += "@" + std::to_string(r.t.source_line) + "/" + std::to_string(r.t.line_first_physical);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"a\n@1/1", "bbcc\n@3/3", many(40) + "\n@4/5"}));
  EXPECT_EQ(again, first);
}

// CR and LF together become one newline, while the CR between b and c is part of the text. The
// third call fails although "d" follows, because it stands behind the 0x1A.
TEST(GetLine, TextModeReadingOfCrLfAndCtrlZ) {
  Reader r("a\r\nb\rc\r\n\x1A" "d\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line, "a\n");
  get_line(r.t);
  EXPECT_EQ(r.t.line, "b\rc\n");  // a lone CR stays
  EXPECT_THROW(get_line(r.t), RunEnd);  // the file ends at 0x1A
}

}  // namespace
