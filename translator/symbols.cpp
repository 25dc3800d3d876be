#include "symbols.h"

#include <ctime>
#include <string>

#include "diagnostics.h"
#include "run_time.h"
#include "state.h"

namespace {

constexpr int kMaxSymbols = kSymbolTableSize - 1;  // entry 0 stays empty
constexpr std::string_view kStampText = "\"STAMP\"";

// A constant whose value text is "STAMP" receives the time of the run.
void stamp_if_asked(Translator& t, tab2& entry) {
  if (entry.kval.view() != kStampText) return;
  entry.kval = "\"" + run_time_text(t) + "\"";
  t.con.printf("%s  %s\n", entry.id.c_str(), entry.kval.c_str());
}

std::size_t name_slot(const Translator& t, std::string_view name) {
  return t.symbol_index.slot_for(name_hash(name, [](char c) { return c; }),
                                 [&](int16_t entry) { return t.us_tab[entry].id.view() == name; });
}

// Adds the entries made since the last lookup: each name's slot holds its
// newest entry, which links to the next older one of the same name.
void update_symbol_index(Translator& t) {
  TableIndex<1024>& index = t.symbol_index;
  if (t.usymb_idx < index.indexed) index.clear();
  while (index.indexed < t.usymb_idx) {
    int16_t entry = ++index.indexed;
    std::size_t slot = name_slot(t, t.us_tab[entry].id.view());
    t.older_same_name[entry] = index.slots[slot];
    index.slots[slot] = entry;
  }
}

// Index of the newest entry named name in scope, or 0.
int16_t find_in_scope(const Translator& t, std::string_view name, std::string_view scope) {
  for (int16_t i = t.symbol_index.slots[name_slot(t, name)]; i != 0; i = t.older_same_name[i])
    if (t.us_tab[i].proc.view() == scope) return i;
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

int16_t srch_symb(Translator& t) {
  update_symbol_index(t);
  std::string_view name = t.token.view();
  if (t.SrchProc == 1) {
    t.SrchProc = 0;
    if (int16_t i = find_in_scope(t, name, t.ProcToSrch.view())) return i;
  } else if (int16_t i = find_in_scope(t, name, t.ThisProc.view())) {
    return i;
  }
  if (t.ThisProc.view() == "Main") return 0;
  return find_in_scope(t, name, "Main");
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
