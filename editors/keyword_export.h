// The keywords of a loaded keyword table as editor syntax files.
#pragma once

#include <string>
#include <vector>

#include "keywords.h"

// The keywords a source can use: those spelled as an identifier (a letter,
// then letters and digits), each once whatever its letter case, in table order.
std::vector<std::string> usable_keywords(const KeywordTable& table);

// A vim syntax script that declares the keywords as tremicKeyword.
std::string vim_keyword_syntax(const std::vector<std::string>& keywords);

// A TextMate grammar (scope source.tremic.keywords) that marks the keywords,
// in any letter case, as keyword.other.tremic.
std::string textmate_keyword_grammar(const std::vector<std::string>& keywords);
