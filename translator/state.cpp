#include "state.h"

#include "lexer.h"

Translator::Translator(Console& screen) : con(screen) {
  for (int i = 0; i < kDirectiveCount; ++i) dir_tab[i] = kDirectiveNames[i];
}
