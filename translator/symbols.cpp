#include "symbols.h"

#include <ctime>
#include <string>

#include "diagnostics.h"
#include "keywords.h"
#include "library_io.h"
#include "run_time.h"
#include "state.h"

namespace {

constexpr int kMaxSymbols = kSymbolTableSize - 1;  // entry 0 stays empty
constexpr std::string_view kStampText = "\"STAMP\"";
constexpr std::string_view kMainScope = "Main";

// A constant whose value text is "STAMP" receives the time of the run.
void stamp_if_asked(Translator& t, tab2& entry) {
  if (entry.kval.view() != kStampText) return;
  entry.kval = "\"" + run_time_text(t) + "\"";
  t.con.printf("%s  %s\n", entry.id.c_str(), entry.kval.c_str());
}

std::size_t name_slot(const Translator& t, std::string_view name, uint32_t hash) {
  return t.symbol_index.slot_for(hash, [&](int16_t entry) { return same_name(t.us_tab[entry].id.view(), name); });
}

// Adds the entries made since the last lookup: each name's slot holds its
// newest entry, which links to the next older one of the same name.
[[gnu::noinline]] void update_symbol_index(Translator& t) {
  TableIndex<1024>& index = t.symbol_index;
  if (t.usymb_idx < index.indexed) index.clear();
  while (index.indexed < t.usymb_idx) {
    int16_t entry = ++index.indexed;
    std::string_view name = t.us_tab[entry].id.view();
    uint32_t hash = name_hash(name);
    std::size_t slot = name_slot(t, name, hash);
    t.older_same_name[entry] = index.slots[slot];
    index.fill_slot(slot, entry, hash);
  }
}

// Of the entries from `newest` down its chain of older ones of the same
// name, the first in scope, or 0.
int16_t find_in_scope(const Translator& t, int16_t newest, std::string_view scope) {
  for (int16_t i = newest; i != 0; i = t.older_same_name[i])
    if (same_name(t.us_tab[i].proc.view(), scope)) return i;
  return 0;
}

// The entry srch_symb gives once the newest entry of the name is known.
int16_t resolve_by_scope_names(const Translator& t, int16_t newest, bool one_shot) {
  if (int16_t i = find_in_scope(t, newest, one_shot ? t.ProcToSrch.view() : t.ThisProc.view())) return i;
  if (same_name(t.ThisProc.view(), kMainScope)) return 0;
  return find_in_scope(t, newest, kMainScope);
}

// ---- One probe per identifier (srch_name) ----

constexpr int16_t kMainNumber = 0;
constexpr int16_t kNoScope = -1;  // a scope no entry belongs to

std::string_view spelling(const Translator& t, int16_t name) {
  int16_t entry = t.names.spelled[name];
  return entry > 0 ? t.us_tab[entry].id.view() : t.rw_tab[-entry].id.view();
}

// Names of up to 8 bytes are told apart by their words, longer ones by
// their text. The number of a name of up to 8 bytes given as its word, or
// 0 when there is none.
int16_t short_name_number(const NameLookup& names, uint64_t word, std::size_t size, uint32_t hash) {
  constexpr std::size_t kMask = decltype(names.index)::kSlots - 1;
  for (std::size_t i = hash & kMask;; i = (i + 1) & kMask) {
    int16_t n = names.index.slots[i];
    if (n == 0 || (names.word[n] == word && names.length[n] == size)) return n;
  }
}

// name must be readable 8 bytes far.
std::size_t exact_slot(const Translator& t, std::string_view name, uint32_t hash) {
  const NameLookup& names = t.names;
  if (name.size() <= kWordName) {
    uint64_t word = name_word_at(name.data(), name.size());
    return names.index.slot_for(hash, [&](int16_t n) { return names.word[n] == word && names.length[n] == name.size(); });
  }
  return names.index.slot_for(hash, [&](int16_t n) { return same_name(spelling(t, n), name); });
}

// The number of the name in token, or 0.
[[gnu::always_inline]] inline int16_t token_name_number(const Translator& t) {
  std::string_view token = t.token.view();
  if (token.size() > kWordName) return t.names.index.slots[exact_slot(t, token, name_hash(token))];
  uint64_t word = name_word_at(token.data(), token.size());
  return short_name_number(t.names, word, token.size(), word_hash(word, token.size()));
}

// The name's number, made (with its keyword) when it is new. The field's
// buffer can be read a word at a time.
int16_t enter_name(Translator& t, const Text<30>& field, int16_t spelled) {
  static_assert(decltype(tab2::id)::capacity >= kWordName && decltype(tab1::id)::capacity >= kWordName);
  NameLookup& names = t.names;
  std::string_view name = field.view();
  bool short_name = name.size() <= kWordName;
  uint64_t word = short_name ? name_word_at(field.c_str(), name.size()) : 0;
  uint32_t hash = short_name ? word_hash(word, name.size()) : name_hash(name);
  std::size_t slot = exact_slot(t, name, hash);
  if (names.index.slots[slot] != 0) return names.index.slots[slot];
  int16_t n = ++names.names;
  names.keyword[n] = static_cast<int16_t>(keyword_for(t, name, name_hash(name)));
  names.symbol[n] = 0;
  names.spelled[n] = spelled;
  names.word[n] = word;
  names.length[n] = static_cast<uint8_t>(name.size());
  names.index.fill_slot(slot, n, hash);
  return n;
}

int16_t find_scope(const Translator& t, std::string_view scope) {
  if (same_name(scope, kMainScope)) return kMainNumber;
  uint32_t hash = name_hash(scope);
  const NameLookup& names = t.names;
  for (int16_t s = 1; s <= names.scopes; ++s)
    if (names.scope_hash[s] == hash && same_name(t.us_tab[names.scope_entry[s]].proc.view(), scope)) return s;
  return kNoScope;
}

int16_t enter_scope(Translator& t, int16_t entry) {
  std::string_view scope = t.us_tab[entry].proc.view();
  int16_t s = find_scope(t, scope);
  if (s != kNoScope) return s;
  NameLookup& names = t.names;
  s = ++names.scopes;
  names.scope_entry[s] = entry;
  names.scope_hash[s] = name_hash(scope);
  return s;
}

[[gnu::noinline]] void build_names(Translator& t) {
  NameLookup& names = t.names;
  int16_t keywords = index_keywords(t);
  if (t.symbol_index.indexed != t.usymb_idx) update_symbol_index(t);
  names.index.clear();
  names.names = 0;
  names.scopes = 0;
  for (int16_t k = 1; k <= keywords; ++k) enter_name(t, t.rw_tab[k].id, static_cast<int16_t>(-k));
  for (int16_t e = 1; e <= t.usymb_idx; ++e) {
    int16_t n = enter_name(t, t.us_tab[e].id, e);
    bool same_scope = e > 1 && same_name(t.us_tab[e].proc.view(), t.us_tab[e - 1].proc.view());
    names.scope[e] = same_scope ? names.scope[e - 1] : enter_scope(t, e);
    names.only_main[n] = (names.symbol[n] == 0 || names.only_main[n]) && names.scope[e] == kMainNumber;
    names.symbol[n] = e;  // the newest stays
  }
  for (int16_t n = 1; n <= names.names; ++n)
    names.answer[n] = names.keyword[n] != 0 ? names.keyword[n]
                       : names.only_main[n]  ? static_cast<int16_t>(-names.symbol[n])
                                             : int16_t{0};
  names.texts.fill(SymbolText{});
  names.keyword_listing_size.fill(0);
  names.current_scope_name = t.ThisProc;
  names.current_scope = find_scope(t, t.ThisProc.view());
  names.built_symbols = t.usymb_idx;
  names.keyword_end = static_cast<int16_t>(keywords < kKeywordTableSize - 1 ? keywords + 1 : 0);
}

// Entries are only appended to either table: a count and an entry that is
// still empty tell whether one has grown.
bool names_up_to_date(const Translator& t) {
  return t.names.built_symbols == t.usymb_idx && t.rw_tab[t.names.keyword_end].id.empty();
}

// The number of ThisProc, found again only when ThisProc has changed.
int16_t current_scope(Translator& t) {
  NameLookup& names = t.names;
  if (!same_name(t.ThisProc.view(), names.current_scope_name.view())) {
    names.current_scope_name = t.ThisProc;
    names.current_scope = find_scope(t, t.ThisProc.view());
  }
  return names.current_scope;
}

int16_t first_of_scope(const Translator& t, int16_t newest, int16_t scope) {
  for (int16_t i = newest; i != 0; i = t.older_same_name[i])
    if (t.names.scope[i] == scope) return i;
  return 0;
}

// No name is spelled so: a keyword in other letters, or undeclared.
[[gnu::noinline]] NameMeaning unspelled_name(Translator& t) {
  uint32_t token_hash = name_hash(t.token.view());
  if (int kw = srch_rw(t, token_hash)) return {kw, 0};
  return {0, srch_symb(t, token_hash)};
}

// srch_symb's answer for a name whose entries are not all in Main, or
// searched in a named scope.
[[gnu::noinline]] int16_t symbol_in_scope(Translator& t, int16_t newest) {
  bool one_shot = t.SrchProc == 1;
  t.SrchProc = 0;
  if (one_shot) return resolve_by_scope_names(t, newest, true);
  int16_t scope = current_scope(t);
  if (int16_t i = first_of_scope(t, newest, scope)) return i;
  if (scope == kMainNumber) return 0;
  return first_of_scope(t, newest, kMainNumber);
}

}  // namespace

NameMeaning srch_name(Translator& t) {
  if (!names_up_to_date(t)) build_names(t);
  int16_t n = token_name_number(t);
  if (n == 0) return unspelled_name(t);
  int16_t answer = t.names.answer[n];
  if (answer > 0) return {answer, 0};
  // Found in Main, or else in Main after the procedure: the newest either way.
  if (answer < 0 && t.SrchProc == 0) return {0, static_cast<int16_t>(-answer)};
  return {0, symbol_in_scope(t, t.names.symbol[n])};
}

void add_symb(Translator& t) {
  if (t.usymb_idx >= kMaxSymbols) {
    error(t, kErrSymbolTableFull);
    abort_compile(t);
  }
  ++t.usymb_idx;
  tab2& entry = t.us_tab[t.usymb_idx];
  entry.typ = static_cast<char>(t.type);
  entry.proc = t.ThisProc;
  switch (entry.typ) {
    case 'V':
      entry.id = t.token;
      gen_Tsymb(t);
      entry.Tsym = t.last_Tsymb;
      break;
    case 'F':
      entry.id = t.token;
      gen_Tsymb1(t);
      entry.Tsym = t.last_Tsymb1;
      break;
    case 'C':
    case 'S':
      entry.id = t.mnemo;
      entry.kval = t.token;
      stamp_if_asked(t, entry);
      break;
    default:  // 'L', 'P'
      entry.id = t.token;
      entry.line = t.line_c;
      break;
  }
  if (t.observer) t.observer->declared(t, t.usymb_idx);
}

namespace {

// srch_symb through the name index, which must be up to date.
int16_t indexed_symbol(Translator& t) {
  int16_t n = token_name_number(t);
  int16_t newest = n != 0 ? t.names.symbol[n] : int16_t{0};
  if (newest == 0) {
    t.SrchProc = 0;
    return 0;
  }
  if (t.SrchProc == 0 && t.names.only_main[n]) return newest;
  return symbol_in_scope(t, newest);
}

}  // namespace

int16_t srch_symb(Translator& t) {
  if (names_up_to_date(t)) return indexed_symbol(t);
  return srch_symb(t, name_hash(t.token.view()));
}

int16_t srch_symb(Translator& t, uint32_t token_hash) {
  if (names_up_to_date(t)) return indexed_symbol(t);
  if (t.symbol_index.indexed != t.usymb_idx) update_symbol_index(t);  // pass 2 adds none
  int16_t newest = t.symbol_index.slots[name_slot(t, t.token.view(), token_hash)];
  bool one_shot = t.SrchProc == 1;
  t.SrchProc = 0;
  if (newest == 0) return 0;
  return resolve_by_scope_names(t, newest, one_shot);
}

void gen_Tsymb(Translator& t) {
  char letter = t.last_Tsymb[0];
  char digit = t.last_Tsymb[1];
  if (digit < '9') {
    t.last_Tsymb.set(1, static_cast<char>(digit + 1));
  } else if (letter < 'Z') {
    t.last_Tsymb.set(0, static_cast<char>(letter + 1));
    t.last_Tsymb.set(1, '0');
  } else {
    error(t, kErrNoVariableNames);
  }
}

void gen_Tsymb1(Translator& t) {
  char letter = t.last_Tsymb1[0];
  if (letter < 'Z')
    t.last_Tsymb1.set(0, static_cast<char>(letter + 1));
  else
    error(t, kErrNoFastNames);
}
