/*
 * Drives the symbol table through its real entry points: declarations go in through add_symb, and
 * lookups come back through srch_symb or srch_name. A small fixture loads the Translator fields
 * those functions read (type, token, mnemo, ThisProc) and hands back the resulting index. Each
 * test builds a fresh translator, because generated names, error counts and entry indexes all
 * depend on what was declared before. Expected indexes are therefore simply the order of the
 * declarations, starting at 1.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "expected_messages.h"
#include "symbols.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;

// screen must stay declared before t: members are built in that order, and t is constructed from
// the console.
struct Table {
  FakeConsole screen;
  Translator t{screen};

  // Writes ThisProc on every call, so a scope given to one declaration does not carry over to the
  // next. The result is the table's last used index after the call.
  int16_t add(char kind, const std::string& name, const std::string& scope = "Main") {
    t.type = kind;
    t.token = name;
    t.ThisProc = scope;
    add_symb(t);
    return t.usymb_idx;
  }
  // Here the name travels in mnemo and token carries the value, quotes included. ThisProc is left
  // alone, so the scope is whatever an earlier call set.
  int16_t add_constant(char kind, const std::string& name, const std::string& value) {
    t.type = kind;
    t.mnemo = name;
    t.token = value;
    add_symb(t);
    return t.usymb_idx;
  }
  // Leaves SrchProc and ProcToSrch untouched, so a one-shot scope set beforehand applies to this
  // search.
  int16_t find(const std::string& name, const std::string& scope) {
    t.token = name;
    t.ThisProc = scope;
    return srch_symb(t);
  }
};

// --- generated names -------------------------------------------------------

struct NameCase {
  char kind;
  int nth;  // the nth declaration of that kind
  const char* name;
  int errors;  // errors reported up to and including it
};

// Lets gtest print a failing case in words instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const NameCase& c) {
  return os << "declaration " << c.nth << " of kind " << c.kind;
}

// "Variable261", "Fast27".
std::string name_case_name(const ::testing::TestParamInfo<NameCase>& info) {
  // Any kind other than V is labelled Fast, so a case of a third kind would need its own branch
  // here.
  return (info.param.kind == 'V' ? "Variable" : "Fast") + std::to_string(info.param.nth);
}

class GeneratedNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(GeneratedNames, FollowTheDeclarationOrder) {
  const NameCase& c = GetParam();
  Table tab;
  // The table starts empty and slot 0 is unused, so declaration nth lands in us_tab[nth], even
  // when its name could not be generated afresh.
  for (int i = 1; i <= c.nth; ++i) tab.add(c.kind, "N" + std::to_string(i));
  const tab2& e = tab.t.us_tab[c.nth];
  EXPECT_EQ(e.Tsym.view(), c.name);
  EXPECT_EQ(e.typ, c.kind);
  EXPECT_EQ(tab.t.err_count, c.errors);
}

// V names are a letter and a digit, 26 * 10 = 260 of them: declaration 260 gives Z9. Later ones
// repeat Z9 and add one error each, so 263 has three. F names are single letters and run out after
// 26.
const GeneratedNames::ParamType kKindsGeneratedNamesCases[] = {
    NameCase{'V', 1, "A0", 0}, NameCase{'V', 10, "A9", 0},
    NameCase{'V', 11, "B0", 0}, NameCase{'V', 260, "Z9", 0},
    NameCase{'V', 261, "Z9", 1}, NameCase{'V', 263, "Z9", 3},
    NameCase{'F', 1, "A", 0}, NameCase{'F', 26, "Z", 0},
    NameCase{'F', 27, "Z", 1}, NameCase{'F', 28, "Z", 2}
};
INSTANTIATE_TEST_SUITE_P(
    Kinds, GeneratedNames, ::testing::ValuesIn(kKindsGeneratedNamesCases),
    name_case_name);

TEST(GeneratedNames, ExhaustedNamesReportTheirErrors) {
  Table tab;
  for (int i = 0; i < 261; ++i) tab.add('V', "V" + std::to_string(i));
  EXPECT_EQ(kaldo_test::error_numbers_in(tab.screen.out), std::vector<int>{13});
  // Clearing the text keeps error 13 out of the second list; err_count is not reset, hence the
  // total of 2 below.
  tab.screen.out.clear();
  for (int i = 0; i < 27; ++i) tab.add('F', "F" + std::to_string(i));
  EXPECT_EQ(kaldo_test::error_numbers_in(tab.screen.out), std::vector<int>{21});
  EXPECT_EQ(tab.t.err_count, 2);
}

// Each kind has one counter for the whole program: X in P takes A1 rather than A0 again, and the F
// declared in between does not advance the V names.
TEST(GeneratedNames, SharedAcrossScopesAndKinds) {
  Table tab;
  tab.add('V', "X");
  tab.add('F', "Y");
  tab.add('V', "X", "P");
  tab.add('F', "Y", "P");
  EXPECT_EQ(tab.t.us_tab[1].Tsym.view(), "A0");
  EXPECT_EQ(tab.t.us_tab[2].Tsym.view(), "A");
  EXPECT_EQ(tab.t.us_tab[3].Tsym.view(), "A1");
  EXPECT_EQ(tab.t.us_tab[4].Tsym.view(), "B");
}

// --- entries ---------------------------------------------------------------

TEST(SymbolEntries, EachKindFillsItsFields) {
  Table tab;
  tab.t.line_c = 130;
  tab.add('L', "LOOP");
  tab.add('P', "CALC", "CALC");
  tab.add_constant('C', "K", "\"7\"");
  tab.add_constant('S', "MSG", "\"hello\"");
  const auto& u = tab.t.us_tab;
  EXPECT_EQ(u[1].id.view(), "LOOP");
  EXPECT_EQ(u[1].typ, 'L');
  EXPECT_EQ(u[1].line, 130);
  EXPECT_EQ(u[1].proc.view(), "Main");
  EXPECT_EQ(u[2].line, 130);
  EXPECT_EQ(u[2].proc.view(), "CALC");
  EXPECT_EQ(u[3].id.view(), "K");
  EXPECT_EQ(u[3].kval.view(), "\"7\"");
  // Constants record no line, although line_c is still 130.
  EXPECT_EQ(u[3].line, 0);
  EXPECT_TRUE(u[3].Tsym.empty());
  EXPECT_EQ(u[4].typ, 'S');
  EXPECT_EQ(u[4].kval.view(), "\"hello\"");
  EXPECT_EQ(tab.t.usymb_idx, 4);
  // Slot 0 stays empty, which leaves index 0 free to mean "not found".
  EXPECT_TRUE(u[0].id.empty());
}

TEST(SymbolEntries, StampGivesTheTimeOfTheRun) {
  const char* saved = std::getenv("TZ");
  // Copied at once, since the setenv below may invalidate the pointer getenv returned.
  std::string saved_tz = saved ? saved : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  Table tab;
  tab.t.clock = [] { return static_cast<std::time_t>(826016861); };  // 1996-03-05 09:07:41
  tab.add_constant('C', "BUILT", "\"STAMP\"");
  tab.add_constant('S', "WHEN", "\"STAMP\"");
  // Only the exact text "STAMP" in quotes is replaced: lower case or a trailing space leaves the
  // value as written, and nothing is echoed for it.
  tab.add_constant('C', "NOT1", "\"stamp\"");
  tab.add_constant('C', "NOT2", "\"STAMP \"");
  if (saved) ::setenv("TZ", saved_tz.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
  const auto& u = tab.t.us_tab;
  EXPECT_EQ(u[1].kval.view(), "\"Tue Mar 05 09:07:41 1996\"");
  // 24 characters of date and time plus the two quotes.
  EXPECT_EQ(u[1].kval.size(), 26u);
  EXPECT_EQ(u[1].typ, 'C');
  EXPECT_EQ(u[2].kval.view(), "\"Tue Mar 05 09:07:41 1996\"");
  EXPECT_EQ(u[2].typ, 'S');
  EXPECT_EQ(u[3].kval.view(), "\"stamp\"");
  EXPECT_EQ(u[4].kval.view(), "\"STAMP \"");
  EXPECT_EQ(tab.t.ltime, 826016861);
  EXPECT_EQ(tab.screen.out,
            "BUILT  \"Tue Mar 05 09:07:41 1996\"\n"
            "WHEN  \"Tue Mar 05 09:07:41 1996\"\n");
}

TEST(SymbolEntries, The400thDeclarationEndsTheRun) {
  Table tab;
  for (int i = 1; i <= 399; ++i) tab.add('L', "L" + std::to_string(i));
  EXPECT_EQ(tab.t.err_count, 0);
  // Indexes 1 to 399 are taken, so this call throws before the index moves; the error is still
  // counted and shown.
  EXPECT_THROW(tab.add('L', "ONE_TOO_MANY"), RunEnd);
  EXPECT_EQ(tab.t.usymb_idx, 399);
  EXPECT_EQ(tab.t.err_count, 1);
  std::string out = tab.screen.out;
  EXPECT_NE(out.find("-> ONE_TOO_MANY "), std::string::npos) << out;  // error 38 has its heading
  EXPECT_NE(out.find("Errore: tabella dei simboli piena (max 399 simboli)\n\n"
                     "Errori - premere un tasto per proseguire\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(tab.screen.keys, 1);
}

// --- lookups ---------------------------------------------------------------

struct ScopeLookupCase {
  const char* name;
  const char* current;      // ThisProc
  const char* one_shot;     // ProcToSrch with SrchProc 1, or nullptr
  int index;
};

std::ostream& operator<<(std::ostream& os, const ScopeLookupCase& c) {
  return os << c.name << " from " << c.current << (c.one_shot ? " via " : "")
            << (c.one_shot ? c.one_shot : "");
}

class ScopeLookup : public ::testing::TestWithParam<ScopeLookupCase> {};

// Entries: 1 X Main, 2 Y Main, 3 X Main (newer), 4 X in P, 5 Z in P, 6 P in P,
// 7 W in Q.
void add_scope_entries(Table& tab) {
  tab.add('V', "X");
  tab.add('V', "Y");
  tab.add('V', "X");
  tab.add('V', "X", "P");
  tab.add('V', "Z", "P");
  tab.add('P', "P", "P");
  tab.add('V', "W", "Q");
}

TEST_P(ScopeLookup, FindsTheEntryOfTheScopeRules) {
  Table tab;
  add_scope_entries(tab);
  const ScopeLookupCase& c = GetParam();
  if (c.one_shot) {
    tab.t.SrchProc = 1;
    tab.t.ProcToSrch = c.one_shot;
  }
  EXPECT_EQ(tab.find(c.name, c.current), c.index);
  EXPECT_EQ(tab.t.SrchProc, 0);
}

// The same lookups once the name index of pass 2 is built (by srch_name),
// through srch_symb and through srch_name: the index answers as the scans.
TEST_P(ScopeLookup, TheNameIndexGivesTheSameEntry) {
  for (bool by_name : {false, true}) {
    Table tab;
    add_scope_entries(tab);
    // Must come before SrchProc is set, or this lookup would use up the one-shot scope. ThisProc
    // is still Q from the last entry added, so Y misses in Q and is found in Main as entry 2.
    tab.t.token = "Y";
    ASSERT_EQ(srch_name(tab.t).symbol, 2);  // builds the index
    const ScopeLookupCase& c = GetParam();
    if (c.one_shot) {
      tab.t.SrchProc = 1;
      tab.t.ProcToSrch = c.one_shot;
    }
    tab.t.token = c.name;
    tab.t.ThisProc = c.current;
    int16_t found = by_name ? srch_name(tab.t).symbol : srch_symb(tab.t);
    EXPECT_EQ(found, c.index) << (by_name ? "srch_name" : "srch_symb");
    EXPECT_EQ(tab.t.SrchProc, 0);
  }
}

// After a miss, the step to Main depends on ThisProc, not on the procedure named. Y via P misses
// in P both times: from Main the search ends with 0, from Q it goes on to Main and gives 2.
const ScopeLookup::ParamType kScopesScopeLookupCases[] = {
    ScopeLookupCase{"X", "Main", nullptr, 3},   // the newer of two
    ScopeLookupCase{"X", "P", nullptr, 4},      // own scope hides Main
    ScopeLookupCase{"Y", "P", nullptr, 2},      // then Main
    ScopeLookupCase{"Z", "Main", nullptr, 0},   // not seen from Main
    ScopeLookupCase{"P", "Main", nullptr, 0},   // a procedure's own entry
    ScopeLookupCase{"P", "P", nullptr, 6},
    ScopeLookupCase{"Z", "Q", nullptr, 0},      // other procedures unseen
    ScopeLookupCase{"x", "Main", nullptr, 0},   // case-sensitive
    ScopeLookupCase{"Z", "Main", "P", 5},       // one-shot lookup
    ScopeLookupCase{"P", "Main", "P", 6},
    ScopeLookupCase{"Y", "Main", "P", 0},       // a miss from Main: no second search
    ScopeLookupCase{"Y", "Q", "P", 2},          // a miss elsewhere: then Main
    ScopeLookupCase{"X", "Q", "P", 4},
    ScopeLookupCase{"NONE", "P", "Q", 0}
};
INSTANTIATE_TEST_SUITE_P(
    Scopes, ScopeLookup, ::testing::ValuesIn(kScopesScopeLookupCases),
    // "X_from_Q_via_P"
    [](const ::testing::TestParamInfo<ScopeLookupCase>& info) {
      // Test names must be unique; the X and x cases differ only by letter case.
      const ScopeLookupCase& c = info.param;
      return std::string(c.name) + "_from_" + c.current + (c.one_shot ? std::string("_via_") + c.one_shot : "");
    });

TEST(ScopeLookup, OneShotLastsForOneSearch) {
  Table tab;
  tab.add('V', "Z", "P");
  tab.t.SrchProc = 1;
  tab.t.ProcToSrch = "P";
  EXPECT_EQ(tab.find("Z", "Main"), 1);
  // The first search cleared SrchProc, so the same call now looks in Main alone and misses.
  EXPECT_EQ(tab.find("Z", "Main"), 0);
}

TEST(ScopeLookup, EmptyTableFindsNothing) {
  Table tab;
  EXPECT_EQ(tab.find("X", "Main"), 0);
  // From a procedure, both the own scope and the step to Main run on the empty table.
  EXPECT_EQ(tab.find("X", "P"), 0);
}

}  // namespace
