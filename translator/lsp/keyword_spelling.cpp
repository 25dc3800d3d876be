/*
 * Compares a word with the directive names, case for case, and on a match changes the case of its
 * ASCII letters: END becomes End, while END1 comes back as it was.
 */
#include "keyword_spelling.h"

#include "directive_names.h"

namespace lsp {

bool is_directive_name(std::string_view word) {
  for (const char* name : kDirectiveNames)
    if (word == name) return true;
  return false;
}

std::string keyword_spelling(std::string_view as_in_file) {
  std::string out(as_in_file);
  if (!is_directive_name(out)) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (i == 0 && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace lsp
