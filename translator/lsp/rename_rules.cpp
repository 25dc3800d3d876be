/*
 * Decides whether a symbol may be renamed and words the reason when it may not. word_refusal
 * judges the word under the cursor, rename_refusal the new name. The second runs from the spelling
 * of the name to its meaning: form, length, reserved words, then clash, which repeats kaldo's
 * scope lookup with the new name. An empty optional means no objection.
 */
#include "rename_rules.h"

#include <algorithm>
#include <set>

#include "lexer.h"
#include "state.h"

namespace lsp {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_name(std::string_view s) {
  // The casts keep Latin-1 letters above 127 from becoming negative where char is signed.
  auto word = [](char c) { return is_letter(static_cast<unsigned char>(c)) || is_digit(static_cast<unsigned char>(c)); };
  return !s.empty() && is_letter(static_cast<unsigned char>(s[0])) && std::all_of(s.begin(), s.end(), word);
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Another entry named new_name that a lookup from a scope the entry is
// declared or used in would find in place of it.
int16_t clash(const Translator& t, const OccurrenceIndex& index, int16_t entry, std::string_view new_name) {
  const tab2& e = t.us_tab[entry];
  // Starts with the declaring scope and adds each scope the entry was looked up from, so a symbol
  // of Main used inside a procedure is also tested against that procedure's names.
  std::set<std::string> scopes{std::string(e.proc.view())};
  for (const Occurrence* o : index.of(entry)) scopes.emplace(o->scope);
  // resolve_in_scope falls back to Main, so a procedure's own symbol also clashes with a Main
  // symbol of the new name. Finding the entry itself is no clash, which lets a name be changed to
  // itself.
  for (const std::string& scope : scopes)
    if (int16_t other = resolve_in_scope(t, new_name, scope); other != 0 && other != entry) return other;
  // A procedure's name is also the name of its scope: two may not share it.
  if (e.typ == 'P')
    if (int16_t other = procedure_entry(t, new_name); other != 0 && other != entry) return other;
  return 0;
}

}  // namespace

int keyword_of(const Translator& t, std::string_view name) {
  // Entries begin at 1, which leaves 0 free to mean none, and the first empty id ends the table.
  for (int i = 1; i < kKeywordTableSize && !t.rw_tab[i].id.empty(); ++i) {
    std::string_view id = t.rw_tab[i].id.view();
    // Sizes are compared first because std::equal reads as many characters of name as id has.
    if (id.size() == name.size() &&
        std::equal(id.begin(), id.end(), name.begin(), [](char a, char b) { return upper(a) == upper(b); }))
      return i;
  }
  return 0;
}

std::optional<std::string> word_refusal(const Translator& t, std::string_view word, const Occurrence* at) {
  if (is_directive_name(word)) return quoted(word) + " is a directive name, not a name of the program";
  // A keyword is refused only where no occurrence stands: a word that kaldo took for a symbol at
  // this place passes.
  if (!at && keyword_of(t, word)) return quoted(word) + " is a keyword, not a name of the program";
  if (!at) return quoted(word) + " is no declared name";
  return std::nullopt;
}

std::optional<std::string> rename_refusal(const Translator& t, const OccurrenceIndex& index, int16_t entry,
                                          std::string_view new_name) {
  if (!is_name(new_name)) return quoted(new_name) + " is no name: a letter, then letters and digits";
  // new_name is Latin-1, so its size in bytes is its number of characters.
  if (new_name.size() > static_cast<std::size_t>(kMaxIdent))
    return quoted(new_name) + " is longer than the " + std::to_string(kMaxIdent) + " characters kaldo keeps";
  if (is_directive_name(new_name)) return quoted(new_name) + " is a directive name";
  if (keyword_of(t, new_name)) return quoted(new_name) + " is a keyword";
  if (int16_t other = clash(t, index, entry, new_name))
    return quoted(new_name) + " is already declared in " + std::string(t.us_tab[other].proc.view());
  return std::nullopt;
}

}  // namespace lsp
