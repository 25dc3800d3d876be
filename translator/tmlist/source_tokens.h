// The token bytes of one record back as source tokens that the lexer and
// the line compiler turn into the same bytes again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keywords.h"
#include "source_symbols.h"

struct SourceToken {
  enum Kind { kKeyword, kSymbol, kNumber, kString, kOperator, kChar, kRaw };
  Kind kind = kChar;
  std::string text;    // as the source writes it; kRaw: the bytes, for a constant
  std::string prefix;  // scope that "#procedure" names before it, or empty
  std::string bytes;   // what it puts into the record
  int symbol = -1;     // kSymbol, kNumber after '_' and a name: the symbol
  std::string plain;   // how to write it without the symbol (a number), if possible
};

// The keywords a source can name, by code: an entry counts when its name is
// one the lexer reads whole and no earlier entry has the same name.
class KeywordCodes {
 public:
  explicit KeywordCodes(const KeywordTable& rw);
  const std::string* one_byte(uint8_t code) const;
  const std::string* two_byte(uint8_t first, uint8_t second) const;
  // Written in capitals; a name that is a directive in capitals has its
  // first letter only in capitals.
  static std::string written(std::string_view id);
  static bool is_jump(std::string_view written);

 private:
  std::map<uint8_t, std::string> one_;
  std::map<std::pair<uint8_t, uint8_t>, std::string> two_;
};

// A character that the lexer passes on as a token of its own and that the
// line compiler writes as itself.
bool is_plain_character(uint8_t b);
// A byte that a text constant's value may hold.
bool fits_text_constant(uint8_t b);

// The tokens of the bytes of a record that stands in scope, or nullopt
// when no source text yields them (stuck_at: the first byte that none
// reaches past).
std::optional<std::vector<SourceToken>> tokens_for(std::string_view bytes, const KeywordCodes& keywords,
                                                   const SymbolSet& symbols, const std::string& scope,
                                                   std::size_t* stuck_at = nullptr);

// The line text of the tokens: with blanks for reading (pretty) or with
// only those the lexer needs.
std::string join_tokens(const std::vector<SourceToken>& tokens, bool pretty);
