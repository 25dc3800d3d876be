#include "line_compiler.h"

#include "lexer.h"
#include "state.h"

// Line compiler: not yet built; only the END directive is recognised, to end pass 2.
int16_t comp_line(Translator& t) {
  nxt_tok(t);
  if (t.tok_cod != TK_CHAR || t.tok_nam[0] != '#') return 0;
  nxt_tok(t);
  return t.tok_cod == TK_END ? 1 : 0;
}
void comp_tok(Translator&) {}
