#include "expressions.h"

#include <string_view>

#include "diagnostics.h"
#include "lexer.h"
#include "library_io.h"
#include "state.h"
#include "symbols.h"

namespace {

// Every operation is made in 32 bits and keeps the low 16.
int16_t wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

bool is_operator(char c) { return std::string_view("+-*/&|!").find(c) != std::string_view::npos; }

// The number a value text begins with, after its opening quote: blanks,
// an optional sign, decimal digits; taken modulo 65536. false: no digit.
bool leading_number(std::string_view text, int16_t* value) {
  std::size_t i = 1;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t v = 0;
  bool any = false;
  for (; i < text.size() && is_digit(text[i]); ++i, any = true)
    v = (v * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFF;
  *value = wrap(negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v));
  return any;
}

// The operand of an identifier: the value of the constant it names, 0 when
// it is not declared.
int16_t name_operand(Translator& t) {
  int16_t idx = srch_symb(t);
  if (idx == 0) {
    error(t, kErrUndeclared);
    return 0;
  }
  if (t.observer) t.observer->used(t, idx);
  return valu_k(t, idx);
}

struct Evaluation {
  int16_t result = 0;
  char pending = 0;  // 0: no operator yet

  void take(Translator& t, int16_t operand) {
    result = pending ? evaluate(t, operand, result, pending) : operand;
  }
};

// A single-character token: an operator, a stray digit or anything else.
void single_character(Translator& t, Evaluation& e) {
  char c = t.tok_nam[0];
  if (is_operator(c))
    e.pending = c;
  else if (is_digit(c))
    error(t, kErrPlainNumber);
  else
    error(t, kErrBadExpression);
}

}  // namespace

int16_t valu_exp(Translator& t) {
  Evaluation e;
  for (;;) {
    if (!read_token(t)) continue;
    switch (t.tok_cod) {
      case TK_CR:
        return e.result;
      case TK_CHAR:
        single_character(t, e);
        break;
      case TK_NUM:
        e.take(t, static_cast<int16_t>(t.tok_val));
        break;
      case TK_STRING: {
        int16_t v = 0;
        leading_number(t.token.view(), &v);
        e.take(t, v);
        break;
      }
      case TK_IDENT:
        e.take(t, name_operand(t));
        break;
      default:
        error(t, kErrBadExpression);
        exit_now(1);
    }
  }
}

int16_t evaluate(Translator& t, int16_t val1, int16_t val2, char oper) {
  int32_t a = val1;
  int32_t b = val2;
  switch (oper) {
    case '!':
      return a == 0 ? 1 : 0;
    case '&':
      return wrap(a & b);
    case '|':
      return wrap(a | b);
    case '*':
      return wrap(a * b);
    case '+':
      return wrap(a + b);
    case '-':
      return wrap(a - b);
    case '/':
      // No quotient for a zero divisor or for -32768 / -1: the running
      // result (val2) stays.
      if (b == 0 || (a == -32768 && b == -1)) {
        error(t, kErrBadExpression);
        return val2;
      }
      return wrap(a / b);
    default:
      return val2;
  }
}

int16_t valu_k(Translator& t, int idx) {
  static const tab2 kNoEntry;
  const tab2& entry = (idx >= 0 && idx < kSymbolTableSize) ? t.us_tab[idx] : kNoEntry;
  if (entry.typ != 'C') error(t, kErrConstantExpected);
  int16_t value = 0;
  if (!leading_number(entry.kval.view(), &value)) error(t, kErrUndeclared);
  return value;
}
