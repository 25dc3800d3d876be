// The names of a recovered source: which declared symbol stands behind
// which bytes of a record, under what name, and whether a record line in a
// given scope reaches it by that name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "keywords.h"

struct Translator;

constexpr std::string_view kMainScope = "Main";

// Letters and digits, a letter first, at most 29 of them: a name the lexer
// reads whole.
bool is_identifier(std::string_view s);

// Keywords (in any letter case) and directive names: no symbol of the
// recovered source may be named so.
class ReservedWords {
 public:
  explicit ReservedWords(const KeywordTable& rw);
  bool reserved(std::string_view name) const;

 private:
  std::set<std::string> keywords_;  // in capitals
};

struct RecoveredSymbol {
  char kind = 0;           // V F C S L P
  std::string name;        // as the recovered source declares it
  std::string scope;       // "Main" or a procedure name
  std::string value;       // C, S: value text with its quotes
  int line = 0;            // L, P
  std::string tsym;        // V, F: generated name
  std::string bytes;       // what the name puts into a record
  std::optional<uint16_t> number;  // what '_' and the name put there
  bool referable = true;   // a record may name it
  bool jump_only = false;  // a label for a jumped-to line: named only after a jump
};

enum class Reach { kNone, kPlain, kPrefixed };

// Names that are taken, per scope, so that every symbol of the recovered
// source has one entry a lookup finds.
class NameBook {
 public:
  explicit NameBook(const ReservedWords& reserved) : reserved_(reserved) {}
  // Registers a procedure name; it becomes a scope.
  void add_scope(const std::string& name) { scopes_.insert(name); }
  bool is_scope(const std::string& name) const { return scopes_.count(name) > 0; }
  bool usable_scope_name(const std::string& name) const;
  // base, or base with a number after it, free in scope; marks it taken.
  // A variable of a procedure may hide a name of "Main" (shadow_main): its
  // declaration is no redefinition, and records are written with the
  // lookups that this gives.
  std::string take(const std::string& base, const std::string& scope, bool shadow_main = false);
  bool free(const std::string& name, const std::string& scope, bool shadow_main = false) const;

 private:
  const ReservedWords& reserved_;
  std::set<std::string> scopes_;
  std::set<std::string> main_;
  std::map<std::string, std::set<std::string>> in_proc_;
};

// The symbols in the order the recovered source declares them. With a
// model, the declarations are replayed into a symbol table of the
// translator's own, whose lookups then tell what a name reaches.
class SymbolSet {
 public:
  explicit SymbolSet(bool with_model);
  ~SymbolSet();
  SymbolSet(const SymbolSet&) = delete;
  SymbolSet& operator=(const SymbolSet&) = delete;

  // Declares s (after the ones before it); returns its index, or -1 when
  // the symbol table is full.
  int add(RecoveredSymbol s);
  std::size_t size() const { return symbols_.size(); }
  const RecoveredSymbol& at(int i) const { return symbols_[static_cast<std::size_t>(i)]; }
  RecoveredSymbol& at(int i) { return symbols_[static_cast<std::size_t>(i)]; }

  Reach reach(int i, const std::string& from_scope) const;

  // Builds the lookups below over the referable symbols.
  void index();
  const std::vector<int>& with_tsym(const std::string& tsym) const;
  const std::vector<int>& with_string(const std::string& bytes) const;
  const std::vector<int>& with_number(uint16_t n) const;
  // Constants, labels and procedures whose bytes begin with b.
  const std::vector<int>& values_from(uint8_t b) const;

 private:
  std::vector<RecoveredSymbol> symbols_;
  std::vector<int> model_index_;
  std::unique_ptr<Translator> model_;
  std::map<std::string, std::vector<int>> by_tsym_, by_string_;
  std::map<uint16_t, std::vector<int>> by_number_;
  std::map<uint8_t, std::vector<int>> by_first_byte_;
};

// What a reference to a constant of value text kval puts into a record
// (the characters after the opening quote up to the closing one within
// positions 1 .. 39), and what '_' and its name put there; nullopt when
// the translator would report it.
std::optional<std::string> constant_bytes(std::string_view kval);
std::optional<uint16_t> constant_number_of(std::string_view kval);
