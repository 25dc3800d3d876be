#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "diagnostics.h"
#include "expected_messages.h"
#include "expressions.h"
#include "lexer.h"
#include "symbols.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;

// A state record whose current line is the given text, with constants
// K (7, expression form), T (text form "12abc"), S$ "3", N$ "abc",
// V (a variable) and E (a text constant without a number).
struct Expr {
  FakeConsole screen;
  Translator t{screen};

  Expr() {
    constant('C', "K", "\"7\"");
    constant('C', "T", "\"12abc\"");
    constant('S', "S", "\"3\"");
    constant('S', "N", "\"abc\"");
    constant('C', "E", "\"abc\"");
    constant('C', "BIG", "\"70000\"");
    constant('C', "NEG", "\" -12\"");
    t.type = 'V';
    t.token = "V";
    add_symb(t);
  }
  void constant(char kind, const char* name, const char* value) {
    t.type = kind;
    t.mnemo = name;
    t.token = value;
    add_symb(t);
  }
  int16_t value_of(const std::string& text) {
    t.line = text + "\n";
    t.source = 0;
    t.next_ch = static_cast<signed char>(t.line[0]);
    return valu_exp(t);
  }
  // The numbers of the errors shown, in order, read from the screen.
  std::vector<int> errors() const { return kaldo_test::error_numbers_in(screen.out); }
};

struct ValueCase {
  const char* text;
  int16_t value;
  std::vector<int> errors;
};

std::ostream& operator<<(std::ostream& os, const ValueCase& c) { return os << c.text; }

std::string value_case_name(const ::testing::TestParamInfo<ValueCase>& info) {
  return kaldo_test::spelled(info.param.text);
}

class ExpressionValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ExpressionValue, IsEvaluatedLeftToRight) {
  Expr e;
  EXPECT_EQ(e.value_of(GetParam().text), GetParam().value);
  EXPECT_EQ(e.errors(), GetParam().errors);
  EXPECT_EQ(e.t.err_count, static_cast<int>(GetParam().errors.size()));
  EXPECT_EQ(e.t.tok_cod, TK_CR);  // the end of the line is used up
}

const ExpressionValue::ParamType kDocumentedExpressionValueCases[] = {
    ValueCase{"_10 - _3", -7, {}}, ValueCase{"_2 / _10", 5, {}},
    ValueCase{"_10 / _2", 0, {}}, ValueCase{"_2 + _3 * _4", 20, {}},
    ValueCase{"- _5", 5, {}}, ValueCase{"_5 - _0", -5, {}},
    ValueCase{"_7 ! _0", 1, {}}, ValueCase{"! _3", 0, {}},
    ValueCase{"_1 _2", 2, {}}, ValueCase{"_1 + _2 _3", 6, {}},
    ValueCase{"_40000", -25536, {}}, ValueCase{"_65535", -1, {}},
    ValueCase{"_32767 + _1", -32768, {}},
    ValueCase{"K * _2", 14, {}}, ValueCase{"T", 12, {}},
    ValueCase{"K + 5", 7, {32}}, ValueCase{"K + 55", 7, {32, 32}},
    ValueCase{"\"3\"", 3, {}}, ValueCase{"_4 +", 4, {}},
    ValueCase{"", 0, {}}, ValueCase{"+", 0, {}},
    ValueCase{"_1 ( + _2", 3, {31}},
    ValueCase{"_5 ' comment _9", 5, {}}, ValueCase{"_5'x", 5, {}}
};
INSTANTIATE_TEST_SUITE_P(
    Documented, ExpressionValue, ::testing::ValuesIn(kDocumentedExpressionValueCases),
    value_case_name);

const ExpressionValue::ParamType kMoreOperatorsExpressionValueCases[] = {
    ValueCase{"_12 & _10", 8, {}}, ValueCase{"_12 | _3", 15, {}},
    ValueCase{"_3 - _0 - _0", 3, {}},       // 0 - (0 - 3)
    ValueCase{"_200 * _200", -25536, {}},   // 40000 wraps
    ValueCase{"_32768 - _1", -32767, {}},   // 1 - (-32768) wraps
    ValueCase{"_32768 * _65535", -32768, {}},
    ValueCase{"_0 ! _5 _0", 1, {}},         // '!' stays in force
    ValueCase{"_4 / _0", 0, {}},            // 0 / 4
    ValueCase{"_0 / _9", 0, {31}},          // 9 / 0: no quotient, result stays
    ValueCase{"_0 / _9 + _5", 5, {31}},
    ValueCase{"_65535 / _32768", -1, {31}}, // -32768 / -1
    ValueCase{"_2 / _65533", -1, {}},       // -3 / 2 truncates toward zero
    ValueCase{"_1 = _2", 2, {31}}, ValueCase{"_1 < _2", 2, {31}},
    ValueCase{"_1 > _2", 2, {31}}, ValueCase{"_1 & _3 ,", 1, {31}}
};
INSTANTIATE_TEST_SUITE_P(
    MoreOperators, ExpressionValue, ::testing::ValuesIn(kMoreOperatorsExpressionValueCases),
    value_case_name);

const ExpressionValue::ParamType kOperandsExpressionValueCases[] = {
    ValueCase{"S", 3, {23}},               // a string constant by name
    ValueCase{"N", 0, {23, 11}},           // ... holding no number
    ValueCase{"V", 0, {23, 11}},           // a variable has no value text
    ValueCase{"E", 0, {11}},               // a text constant without a number
    ValueCase{"_5 + ZZ", 5, {11}},         // an undeclared name is 0
    ValueCase{"ZZ", 0, {11}},
    ValueCase{"BIG", 4464, {}},            // 70000 wraps
    ValueCase{"NEG", -12, {}},             // blanks and sign
    ValueCase{"\"abc\" + _2", 2, {}},      // no number: 0, not reported
    ValueCase{"\" +9x\" * _2", 18, {}},
    ValueCase{"\"\"", 0, {}},
    ValueCase{"_1 + \"abc", 1, {17}},      // unterminated string: no operand
    ValueCase{"_1 + _", 1, {23}},          // a lone underscore: no operand
    // ... also after an operand of its own kind
    ValueCase{"_5 + _2 _", 7, {23}}, ValueCase{"_1 \"9\" \"x", 9, {17}},
    ValueCase{"_1 + _1 _ _", 2, {23, 23}}, ValueCase{"_3 * \"3\" \"3", 9, {17}}
};
INSTANTIATE_TEST_SUITE_P(
    Operands, ExpressionValue, ::testing::ValuesIn(kOperandsExpressionValueCases),
    value_case_name);

TEST(Evaluate, TakesTheOperandAsLeftOperand) {
  FakeConsole screen;
  Translator t(screen);
  EXPECT_EQ(evaluate(t, 10, 3, '-'), 7);
  EXPECT_EQ(evaluate(t, -3, 2, '/'), -1);
  EXPECT_EQ(evaluate(t, 0, 99, '!'), 1);
  EXPECT_EQ(evaluate(t, 5, 99, '!'), 0);
  EXPECT_EQ(evaluate(t, -32768, -1, '*'), -32768);
  EXPECT_EQ(evaluate(t, -32768, -1, '-'), -32767);
  EXPECT_EQ(evaluate(t, 32767, 32767, '+'), -2);
  EXPECT_EQ(t.err_count, 0);
  EXPECT_EQ(evaluate(t, -32768, -1, '/'), -1);
  EXPECT_EQ(evaluate(t, 5, 0, '/'), 0);
  EXPECT_EQ(t.err_count, 2);
}

// Tokens of another class end the run at once, without the key prompt.
class ExpressionExit : public ::testing::TestWithParam<const char*> {};

TEST_P(ExpressionExit, EndsTheRunAtOnce) {
  Expr e;
  try {
    e.value_of(GetParam());
    ADD_FAILURE() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_EQ(e.errors(), std::vector<int>{31});
  EXPECT_EQ(e.screen.keys, 0);
  EXPECT_EQ(e.screen.out.find("premere un tasto"), std::string::npos);
}

const ExpressionExit::ParamType kOtherClassesExpressionExitCases[] = {
    "_1 <= _2", "_1 <> _2", "_1 >= _2", "&H10",
                                 "_K", "_1 -> X", "_1 END", "PAGE", "procedure"
};
INSTANTIATE_TEST_SUITE_P(OtherClasses, ExpressionExit, ::testing::ValuesIn(kOtherClassesExpressionExitCases),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return kaldo_test::spelled(info.param);
                         });

TEST(ExpressionDiagnostics, ShowTheLineAndTheRestFromTheCursor) {
  Expr e;
  e.t.file_included = "PROG.TME";
  e.t.source_line = 4;
  e.value_of("_1 ( _2");
  EXPECT_EQ(e.screen.out, "\nPROG.TME 4: _1 ( _2\n-> V  _2\nErrore: espressione errata\n\n");
}

TEST(ValueOfConstant, ReadsTheLeadingNumberOfTheValueText) {
  Expr e;
  EXPECT_EQ(valu_k(e.t, 1), 7);
  EXPECT_EQ(valu_k(e.t, 2), 12);
  EXPECT_EQ(e.t.err_count, 0);
  EXPECT_EQ(valu_k(e.t, 0), 0);  // the empty entry: no constant, no number
  EXPECT_EQ(e.errors(), (std::vector<int>{23, 11}));
}

}  // namespace
