#include "directives.h"

#include "lexer.h"
#include "state.h"

// Pass-1 directives: not yet built; only END is recognised, to end pass 1.
int16_t directive_p1(Translator& t) {
  nxt_tok(t);
  if (t.tok_cod != TK_END) return 0;
  t.con.printf("Passata #1 completata\n");
  return 1;
}
