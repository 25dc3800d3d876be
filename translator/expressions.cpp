#include "expressions.h"

#include "lexer.h"
#include "state.h"

// Compile-time expressions: not yet built; the rest of the line is read and gives 0.
int16_t valu_exp(Translator& t) {
  do nxt_tok(t);
  while (t.tok_cod != TK_CR);
  return 0;
}
int16_t evaluate(Translator&, int16_t, int16_t, char) { return 0; }
int16_t valu_k(Translator&, int) { return 0; }
