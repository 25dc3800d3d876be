// The names on the lines a false #IF left out: pass 1 never read them, so
// the run told no use of them, yet a rename must change them too.
#pragma once

#include "kaldo_analyzer.h"

namespace lsp {

// Adds to a.occurrences every identifier on a skipped line (not in a
// string, not in a comment, no keyword) that names a symbol of the scope
// the #IF that left it out stands in.
void add_skipped_names(Analysis& a);

}  // namespace lsp
