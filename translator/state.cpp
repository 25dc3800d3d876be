#include "state.h"

Translator::Translator(Console& screen) : con(screen) {}
