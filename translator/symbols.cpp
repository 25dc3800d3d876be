#include "symbols.h"

#include <ctime>
#include <string>

#include "diagnostics.h"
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

}  // namespace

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
}

int16_t srch_symb(Translator& t) { return srch_symb(t, name_hash(t.token.view())); }

int16_t srch_symb(Translator& t, uint32_t token_hash) {
  if (t.symbol_index.indexed != t.usymb_idx) update_symbol_index(t);  // pass 2 adds none
  int16_t newest = t.symbol_index.slots[name_slot(t, t.token.view(), token_hash)];
  bool one_shot = t.SrchProc == 1;
  t.SrchProc = 0;
  if (newest == 0) return 0;
  if (int16_t i = find_in_scope(t, newest, one_shot ? t.ProcToSrch.view() : t.ThisProc.view())) return i;
  if (same_name(t.ThisProc.view(), kMainScope)) return 0;
  return find_in_scope(t, newest, kMainScope);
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
