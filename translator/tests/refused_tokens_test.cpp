// A token the lexer refuses (an unterminated string, error 17; a '_'
// followed by neither digit nor letter, error 23) counts for nothing in
// whatever reads it: a run of a source holding one gives the files of the
// same source without it, whatever token stood before it, and the lexer's
// error is the only one added.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "expected_messages.h"
#include "program_form.h"
#include "test_support.h"

namespace {

using kaldo_test::TempDir;

std::time_t fixed_clock() { return static_cast<std::time_t>(826016861); }

struct Outcome {
  std::string first;    // .TMA
  std::string second;   // .TMX
  std::string symbols;  // .SYM
  std::vector<std::string> listed;  // the record lines of the listing
  std::vector<int> errors;
};

Outcome translate(const std::string& source) {
  TempDir dir;
  dir.add_keywords();
  dir.write("PROG.TME", source);
  kaldo_test::RunResult r = kaldo_test::run_kaldo_in(dir.path, {"PROG", "/l"}, fixed_clock);
  return Outcome{dir.read("PROG.TMA"), dir.read("PROG.TMX"), dir.read("PROG.SYM"),
                 kaldo_test::read_listing(dir.read("PROG.TXT")).record_lines,
                 kaldo_test::error_numbers_in(r.screen)};
}

// Where the token under test stands; %B is the token before it, %R the
// refused token (removed for the run it is compared with).
struct Context {
  const char* name;
  const char* source;
  bool strings;  // an unterminated string can stand there (it takes the rest of the line)
};

const Context kContexts[] = {
    {"Line", "#CODE\nPRINT %B %R ;\n#END\n", false},
    {"LineEnd", "#CODE\nPRINT %B %R\n#END\n", true},
    {"If", "#CODE\n#IF %B %R\nPRINT A\n#ENDIF\nGOTO\n#END\n", true},
    {"Constant", "#DECLCONST\nX = %B %R\n#END\n#CODE\nPRINT X\n#END\n", true},
    {"Procedure", "#CODE\nGOSUB #procedure %B %R ;\n#END\n", false},
    {"ProcedureLineEnd", "#CODE\nGOSUB #procedure %B %R\n#END\n", true},
    {"Declarations", "#DECLVAR\n%B %R\n#END\n#CODE\nPRINT A\n#END\n", true},
};

// The token before, as each context writes it. In an expression the text
// leaves an operator in force where the token before is an operand, so
// that reading it twice would change the value; nullptr: no such token
// there ('_' and a name, and the two-character operators, end the run
// inside an expression before the refused token is read).
struct Before {
  const char* kind;
  const char* in_line;        // Line, LineEnd, Procedure, ProcedureLineEnd, Declarations
  const char* in_expression;  // If, Constant
};

const Before kBefore[] = {
    {"Identifier", "K", "_3 - K"},
    {"Keyword", "PRINT", "PRINT"},
    {"Number", "_5", "_1 - _1"},
    {"NamedNumber", "_K", nullptr},
    {"String", "\"9\"", "_2 * \"9\""},
    {"Operator", "+", "_1 +"},
    {"TwoCharacterOperator", "<=", nullptr},
};

struct Refused {
  const char* kind;
  const char* text;
  int error;
  bool is_string;
};

const Refused kRefused[] = {
    {"Underscore", "_", 23, false},
    {"UnterminatedString", "\"x", 17, true},
};

const char* kDeclarations = "#DECLVAR\nA\n#END\n#DECLCONST\nK = _7\n#END\n";

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
  return text;
}

struct RefusedCase {
  std::string name;
  std::string with_refused;
  std::string without;
  int error;
};

std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }

std::vector<RefusedCase> refused_cases() {
  std::vector<RefusedCase> cases;
  for (const Context& context : kContexts) {
    bool expression = std::string(context.name) == "If" || std::string(context.name) == "Constant";
    for (const Before& before : kBefore) {
      const char* before_text = expression ? before.in_expression : before.in_line;
      if (!before_text) continue;
      for (const Refused& refused : kRefused) {
        if (refused.is_string && !context.strings) continue;
        std::string source = kDeclarations + replaced(context.source, "%B", before_text);
        cases.push_back(RefusedCase{std::string(context.name) + "_" + refused.kind + "After" + before.kind,
                                    replaced(source, "%R", refused.text), replaced(source, " %R", ""),
                                    refused.error});
      }
    }
  }
  // As the first token of a line the token before is the end of the line
  // before it, in pass 1 (after a condition) as in pass 2.
  std::string source = std::string(kDeclarations) + "#CODE\n#IF _1\n%L\n#->HERE\nGOTO HERE\n#END\n";
  cases.push_back(RefusedCase{"LineStart_Underscore", replaced(source, "%L", "_ PRINT"),
                              replaced(source, "%L", "PRINT"), 23});
  return cases;
}

class RefusedTokenInEveryReader : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTokenInEveryReader, CountsForNothingWhateverStoodBeforeIt) {
  const RefusedCase& c = GetParam();
  Outcome got = translate(c.with_refused);
  Outcome plain = translate(c.without);
  EXPECT_EQ(got.first, plain.first) << c.with_refused;
  EXPECT_EQ(got.second, plain.second);
  EXPECT_EQ(got.symbols, plain.symbols);
  EXPECT_EQ(got.listed, plain.listed);
  // The lexer's error (once in each pass that reads the token), and no
  // other error than the plain source's.
  auto without_own = [&c](std::vector<int> errors) {
    errors.erase(std::remove(errors.begin(), errors.end(), c.error), errors.end());
    return errors;
  };
  EXPECT_GT(got.errors.size(), without_own(got.errors).size()) << "no error " << c.error;
  EXPECT_EQ(without_own(got.errors), without_own(plain.errors));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedTokenInEveryReader, ::testing::ValuesIn(refused_cases()),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// A line whose only token is refused still holds a token: pass 2 writes its
// record (line number and CR alone) and pass 1 counts it, so that the label
// after it names the line it stands before, whatever line came first.
TEST(RefusedTokenAloneOnALine, IsAnEmptyRecordThatPassOneCounts) {
  for (const char* before : {"#IF _1\n", "PRINT\n", "#PAGE\n"}) {
    std::string source = std::string(kDeclarations) + "#CODE\n" + before + "\"x\n#->HERE\nGOTO HERE\n#END\n";
    TempDir dir;
    dir.add_keywords();
    dir.write("PROG.TME", source);
    kaldo_test::RunResult r = kaldo_test::run_kaldo_in(dir.path, {"PROG"}, fixed_clock);
    EXPECT_EQ(kaldo_test::error_numbers_in(r.screen), (std::vector<int>{17, 17})) << before;  // in each pass
    bool page = std::string(before) == "#PAGE\n";
    uint16_t first = page ? 18000 : std::string(before) == "PRINT\n" ? 20 : 10;
    uint16_t label = first + 10;
    std::string digits = std::to_string(label);
    std::vector<unsigned char> empty{4, static_cast<unsigned char>(first & 0xFF), static_cast<unsigned char>(first >> 8), 0x0D};
    std::vector<unsigned char> jump{static_cast<unsigned char>(5 + digits.size()), static_cast<unsigned char>(label & 0xFF),
                                    static_cast<unsigned char>(label >> 8), 0x82};
    jump.insert(jump.end(), digits.begin(), digits.end());
    jump.push_back(0x0D);
    kaldo_test::ProgramFile program =
        kaldo_test::read_program(dir.read(page ? "PROG.TMX" : "PROG.TMA"), page ? 18000 : 10);
    std::vector<std::vector<unsigned char>> records = program.records;
    if (!page && first == 20) records.erase(records.begin());  // PRINT's
    EXPECT_EQ(records, (std::vector<std::vector<unsigned char>>{empty, jump})) << before;
  }
}

}  // namespace
