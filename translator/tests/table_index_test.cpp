// The hashed lookups give what the linear scans of the tables give: the
// newest entry of a name in the scope searched (symbols), the first entry
// spelled alike in any letter case (keywords), also while the tables grow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keywords.h"
#include "symbols.h"
#include "table_index.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;

// The scan the lookups stand for: newest first, current (or named) scope,
// then "Main" when the current scope is a procedure.
int16_t scan_symbols(const Translator& t, const std::string& name, bool one_shot) {
  auto find = [&](std::string_view scope) -> int16_t {
    for (int16_t i = t.usymb_idx; i >= 1; --i)
      if (t.us_tab[i].id.view() == name && t.us_tab[i].proc.view() == scope) return i;
    return 0;
  };
  if (int16_t i = find(one_shot ? t.ProcToSrch.view() : t.ThisProc.view())) return i;
  if (t.ThisProc.view() == "Main") return 0;
  return find("Main");
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

int scan_keywords(const Translator& t, const std::string& name) {
  for (int i = 1; i < kKeywordTableSize && !t.rw_tab[i].id.empty(); ++i)
    if (same_ignoring_case(t.rw_tab[i].id.view(), name)) return i;
  return 0;
}

const char* const kScopes[] = {"Main", "P1", "P2"};

// A pool of names small enough that most are declared several times.
std::string pool_name(int i) { return "N" + std::to_string(i % 97); }

void add_entry(Translator& t, const std::string& name, const char* scope) {
  tab2& e = t.us_tab[++t.usymb_idx];
  e.id = name;
  e.typ = 'L';
  e.proc = scope;
}

void expect_symbol_lookups_match(Translator& t) {
  for (int n = 0; n < 100; ++n) {
    std::string name = n < 97 ? pool_name(n) : "Absent" + std::to_string(n);
    for (const char* current : kScopes) {
      t.ThisProc = current;
      t.token = name;
      t.SrchProc = 0;
      ASSERT_EQ(srch_symb(t), scan_symbols(t, name, false)) << name << " in " << current;
      for (const char* named : kScopes) {
        t.token = name;
        t.ProcToSrch = named;
        t.SrchProc = 1;
        ASSERT_EQ(srch_symb(t), scan_symbols(t, name, true))
            << name << " in " << current << ", procedure " << named;
        EXPECT_EQ(t.SrchProc, 0);
      }
    }
  }
}

TEST(SymbolIndex, FindsWhatTheNewestFirstScanFinds) {
  FakeConsole screen;
  Translator t(screen);
  for (int i = 1; i <= 399; ++i) {
    add_entry(t, pool_name(i * 7), kScopes[i % 3]);
    if (i % 50 == 0 || i == 1) expect_symbol_lookups_match(t);  // the table grows between lookups
  }
  expect_symbol_lookups_match(t);
}

TEST(SymbolIndex, NamesDifferingInCaseAreDifferentSymbols) {
  FakeConsole screen;
  Translator t(screen);
  add_entry(t, "Count", "Main");
  add_entry(t, "COUNT", "Main");
  t.token = "Count";
  EXPECT_EQ(srch_symb(t), 1);
  t.token = "count";
  EXPECT_EQ(srch_symb(t), 0);
}

void add_keyword(Translator& t, int at, const std::string& name) {
  tab1& e = t.rw_tab[at];
  e.id = name;
  e.bytes = 1;
  e.cod1 = static_cast<int16_t>(at);
}

std::string case_variant(const std::string& s, int v) {
  std::string out = s;
  for (std::size_t i = 0; i < out.size(); ++i)
    if ((v >> (i % 4)) & 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
  return out;
}

void expect_keyword_lookups_match(Translator& t) {
  for (int n = 0; n < 80; ++n) {
    for (int v = 0; v < 4; ++v) {
      std::string name = case_variant("KEY" + std::to_string(n), v);
      t.token = name;
      ASSERT_EQ(srch_rw(t), scan_keywords(t, name)) << name;
    }
  }
}

TEST(KeywordIndex, FindsWhatTheFirstMatchScanFinds) {
  FakeConsole screen;
  Translator t(screen);
  expect_keyword_lookups_match(t);  // empty table
  for (int i = 1; i <= 199; ++i) {
    add_keyword(t, i, case_variant("KEY" + std::to_string((i * 13) % 71), i));
    if (i % 40 == 0) expect_keyword_lookups_match(t);
  }
  expect_keyword_lookups_match(t);
}

TEST(KeywordIndex, EntriesPastAnEmptyOneAreNotFound) {
  FakeConsole screen;
  Translator t(screen);
  add_keyword(t, 1, "PRINT");
  add_keyword(t, 3, "GOTO");  // entry 2 is empty: the table ends there
  t.token = "goto";
  EXPECT_EQ(srch_rw(t), 0);
  t.token = "print";
  EXPECT_EQ(srch_rw(t), 1);
}

// srch_name answers as srch_rw, then srch_symb, answer: the keyword first,
// the symbol only when no keyword is spelled so in any letter case.
NameMeaning scan_name(const Translator& t, const std::string& name, bool one_shot) {
  if (int kw = scan_keywords(t, name)) return {kw, 0};
  return {0, scan_symbols(t, name, one_shot)};
}

// Names of symbols and keywords that meet: "N5" is both, "n5" only a
// keyword's other spelling, "Absent" neither.
std::vector<std::string> mixed_names() {
  std::vector<std::string> names;
  for (int n = 0; n < 97; n += 3) {
    names.push_back(pool_name(n));
    names.push_back(case_variant(pool_name(n), 1));
  }
  names.push_back("Absent");
  names.push_back("KEY3");
  names.push_back("key3");
  return names;
}

void expect_name_lookups_match(Translator& t, const std::vector<std::string>& names = mixed_names()) {
  for (const std::string& name : names) {
    for (const char* current : kScopes) {
      t.ThisProc = current;
      t.token = name;
      t.SrchProc = 0;
      NameMeaning want = scan_name(t, name, false);
      NameMeaning got = srch_name(t);
      ASSERT_EQ(got.keyword, want.keyword) << name << " in " << current;
      ASSERT_EQ(got.symbol, want.symbol) << name << " in " << current;
      for (const char* named : kScopes) {
        t.ProcToSrch = named;
        t.SrchProc = 1;
        want = scan_name(t, name, true);
        got = srch_name(t);
        ASSERT_EQ(got.keyword, want.keyword) << name << " in " << current << ", procedure " << named;
        ASSERT_EQ(got.symbol, want.symbol) << name << " in " << current << ", procedure " << named;
        // A keyword leaves the one-shot scope to the next symbol.
        EXPECT_EQ(t.SrchProc, want.keyword != 0 ? 1 : 0) << name;
      }
    }
  }
}

TEST(NameLookup, AnswersAsTheKeywordThenTheSymbolScan) {
  FakeConsole screen;
  Translator t(screen);
  for (int i = 1; i <= 20; ++i) add_keyword(t, i, case_variant("N" + std::to_string(i * 5), i));
  add_keyword(t, 21, "KEY3");
  for (int i = 1; i <= 399; ++i) {
    add_entry(t, pool_name(i * 7), kScopes[(i / 5) % 3]);
    if (i % 100 == 0 || i == 1) expect_name_lookups_match(t);  // the table grows between lookups
  }
  expect_name_lookups_match(t);
  add_keyword(t, 22, "N7");  // a keyword appended after the lookups began
  expect_name_lookups_match(t);
}

// Names of 8 bytes and fewer are compared as one word, longer ones by
// their text: both, and names at the 8-byte edge, answer as the scans do.
TEST(NameLookup, ShortAndLongNamesAroundEightBytes) {
  FakeConsole screen;
  Translator t(screen);
  const char* names[] = {"ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHIJKLMNOPQRSTUVWXYZABC", "ABCDEFGHIJKLMNOPQRSTUVWXYZABD",
                         "abcdefgh", "A", "AB"};
  add_keyword(t, 1, "ABCDEFGHIJ");
  add_keyword(t, 2, "abcdefg");
  for (int i = 0; i < 24; ++i) add_entry(t, names[i % 8], kScopes[i % 3]);
  std::vector<std::string> probes(std::begin(names), std::end(names));
  for (const char* extra : {"abcdefghij", "ABCDEFG", "ABCDEFGHIJK", "ABCDEFGHIJKLMNOPQRSTUVWXYZABE", "ABCDEFGX", "ABC"})
    probes.push_back(extra);
  expect_name_lookups_match(t, probes);
}

TEST(NameLookup, FollowsThisProcWhereverItIsWritten) {
  FakeConsole screen;
  Translator t(screen);
  add_entry(t, "X", "Main");
  add_entry(t, "X", "P1");
  add_entry(t, "Y", "P1");
  const struct {
    const char* scope;
    const char* name;
    int16_t entry;
  } steps[] = {{"Main", "X", 1}, {"P1", "X", 2}, {"P1", "Y", 3}, {"Main", "Y", 0},
               {"P2", "X", 1},   {"P2", "Y", 0}, {"P1", "X", 2}, {"Main", "X", 1}};
  for (const auto& step : steps) {
    t.ThisProc = step.scope;
    t.token = step.name;
    EXPECT_EQ(srch_name(t).symbol, step.entry) << step.name << " in " << step.scope;
  }
}

TEST(NameLookup, NamesDifferingInCase) {
  FakeConsole screen;
  Translator t(screen);
  add_keyword(t, 1, "PRINT");
  add_entry(t, "Count", "Main");
  add_entry(t, "print", "Main");  // the keyword wins in any letter case
  for (const char* name : {"print", "PRINT", "Print"}) {
    t.token = name;
    EXPECT_EQ(srch_name(t).keyword, 1) << name;
  }
  t.token = "Count";
  EXPECT_EQ(srch_name(t).symbol, 1);
  t.token = "COUNT";
  NameMeaning none = srch_name(t);
  EXPECT_EQ(none.keyword, 0);
  EXPECT_EQ(none.symbol, 0);
}

}  // namespace
