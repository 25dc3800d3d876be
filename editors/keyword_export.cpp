/*
 * Turns a keyword table into the text of editor syntax files. usable_keywords reduces the table to
 * a word list, and either writer then renders such a list as one string, leaving file output to
 * the caller. The writers insert words unescaped, so they rely on the plain spelling that
 * usable_keywords ensures.
 */
#include "keyword_export.h"

#include <algorithm>
#include <set>

#include "lexer.h"

namespace {

bool is_identifier(const std::string& word) {
  if (word.empty() || !is_letter(static_cast<unsigned char>(word[0]))) return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return is_letter(static_cast<unsigned char>(c)) || is_digit(static_cast<unsigned char>(c));
  });
}

std::string upper(std::string word) {
  for (char& c : word)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return word;
}

constexpr std::size_t kVimLineWidth = 78;

}  // namespace

std::vector<std::string> usable_keywords(const KeywordTable& table) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  // Entry 0 is skipped. The size test comes first, so a full table ends the loop without a read
  // past it.
  for (std::size_t i = 1; i < table.size() && !table[i].id.empty(); ++i) {
    std::string word(table[i].id.view());
    // The upper-case copy serves only for comparison; the first spelling is kept, so Left followed
    // by LEFT gives Left.
    if (is_identifier(word) && seen.insert(upper(word)).second) words.push_back(word);
  }
  return words;
}

std::string vim_keyword_syntax(const std::vector<std::string>& keywords) {
  std::string out =
      "\" TREMIC keywords, made from a keyword table by tremic-keywords.\n"
      "\" Loaded by syntax/tremic.vim, which sets the case and the keyword characters.\n";
  const std::string lead = "syn keyword tremicKeyword";
  std::string line = lead;
  for (const std::string& word : keywords) {
    // The 1 is the space before the word. The lead has 25 characters, so a word of over 52 gets an
    // overlong line of its own rather than leaving a bare lead behind.
    if (line.size() + 1 + word.size() > kVimLineWidth && line != lead) {
      out += line + "\n";
      line = lead;
    }
    line += " " + word;
  }
  if (line != lead) out += line + "\n";
  return out;
}

std::string textmate_keyword_grammar(const std::vector<std::string>& keywords) {
  std::string alternatives;
  for (const std::string& word : keywords) {
    if (!alternatives.empty()) alternatives += '|';
    alternatives += word;  // letters and digits only: nothing to escape
  }
  std::string out =
      "{\n"
      "  \"comment\": \"TREMIC keywords, made from a keyword table by tremic-keywords.\",\n"
      "  \"scopeName\": \"source.tremic.keywords\",\n"
      "  \"patterns\": [\n";
  // Without words the group would be empty and match at empty positions, so the pattern is left
  // out.
  if (!keywords.empty())
    out += "    {\n"
           "      \"name\": \"keyword.other.tremic\",\n"
           "      \"match\": \"(?i)(?<![A-Za-z0-9])(?:" + alternatives + ")(?![A-Za-z0-9])\"\n"
           "    }\n";
  out += "  ]\n}\n";
  return out;
}
