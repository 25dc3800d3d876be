// What a rename may not do: names that are no user's names, and new names
// kaldo would not read as the same symbol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keyword_spelling.h"  // is_directive_name
#include "occurrence_index.h"

struct Translator;

namespace lsp {

// The keyword-file entry spelled name in any letter case, or 0.
int keyword_of(const Translator& t, std::string_view name);

// Why the word at a place cannot be renamed (nothing when it can): a
// keyword, a directive name, a name that means no symbol.
std::optional<std::string> word_refusal(const Translator& t, std::string_view word, const Occurrence* at);

// Why entry cannot be renamed to new_name (Latin-1), or nothing: no name,
// longer than kaldo keeps, a keyword or directive name, or a name another
// entry already has where the entry is looked up.
std::optional<std::string> rename_refusal(const Translator& t, const OccurrenceIndex& index, int16_t entry,
                                          std::string_view new_name);

}  // namespace lsp
