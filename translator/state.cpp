#include "state.h"

// The lexer reads the line in blocks, past its text too.
Translator::Translator(Console& screen) : con(screen) { line.clear_past_end(); }
