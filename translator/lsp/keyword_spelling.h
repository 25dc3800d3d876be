// How a keyword is written so that kaldo reads it as the keyword: as the
// keyword file spells it, unless that spelling is a directive's name (IF,
// END), which the lexer takes for the directive; then with only its first
// letter in capitals (If, End), as the keyword file's users write it.
#pragma once

#include <string>
#include <string_view>

namespace lsp {

// Whether the lexer reads the word as a directive name (case-sensitive).
bool is_directive_name(std::string_view word);

std::string keyword_spelling(std::string_view as_in_file);

}  // namespace lsp
