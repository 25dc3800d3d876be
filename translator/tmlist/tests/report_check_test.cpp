// The symbol report against kaldo's rules and the program files: the
// checker (tmlist NAME, tmlist -s NAME) finds what the recovery finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen_program.h"
#include "report_check.h"
#include "test_support.h"
#include "tmlist_run.h"

namespace {

using kaldo_test::run_kaldo;
using kaldo_test::TempDir;
namespace fs = std::filesystem;

using tmlist_test::run_tmlist;
using tmlist_test::ToolRun;

// The example built in a folder of its own.
struct Example {
  TempDir dir;
  std::string sym;
  Example() {
    for (const auto& file : fs::directory_iterator(fs::path(KALDO_SOURCE_DIR) / "examples"))
      fs::copy_file(file.path(), dir.path / file.path().filename());
    EXPECT_EQ(run_kaldo(dir, {"PUMP"}).code, 0);
    sym = dir.read("PUMP.SYM");
  }
};

// The offset of the report row that begins with `row`, as a text.
std::string at(const std::string& sym, const std::string& row) {
  std::size_t offset = sym.find("\n" + row);
  EXPECT_NE(offset, std::string::npos) << row;
  return std::to_string(offset + 1);
}

void change(std::string& sym, const std::string& from, const std::string& to) {
  std::size_t offset = sym.find("\n" + from);
  ASSERT_NE(offset, std::string::npos) << from;
  sym.replace(offset + 1, from.size(), to);
}

struct Expected {
  std::string line;  // after "PUMP.SYM: "
  bool left_out;     // the recovery leaves the declaration out
};

struct ReportDamage {
  const char* name;
  void (*apply)(std::string& sym);
  std::vector<Expected> (*faults)(const std::string& sym);  // of the report before the damage
};

void PrintTo(const ReportDamage& d, std::ostream* os) { *os << d.name; }

class ReportFaults : public ::testing::TestWithParam<ReportDamage> {};

// Each fault is named by the checker, with and without -s, and by the
// recovery, in the same words.
TEST_P(ReportFaults, AreFoundByTheCheckerAndTheRecoveryAlike) {
  Example example;
  std::string sym = example.sym;
  GetParam().apply(sym);
  example.dir.write("PUMP.SYM", sym);
  const std::vector<Expected> faults = GetParam().faults(example.sym);
  std::string checker_err, recovery_lines;
  for (const Expected& f : faults) {
    checker_err += "PUMP.SYM: " + f.line + "\n";
    recovery_lines += "PUMP.SYM: " + f.line + (f.left_out ? ": left out" : "") + "\n";
  }
  for (const char* args : {"-s PUMP", "PUMP"}) {
    ToolRun r = run_tmlist(example.dir, args);
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, checker_err) << args;
  }
  ToolRun r = run_tmlist(example.dir, "--source PUMP -o REC.TME");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(recovery_lines), std::string::npos) << r.err;
}

const ReportFaults::ParamType kExampleReportFaultsCases[] = {
    ReportDamage{"VariableNameGivenTwice", [](std::string& s) { change(s, "A0 Amount ", "A4 Amount "); },
                 [](const std::string& s) {
                   return std::vector<Expected>{
                       {"offset " + at(s, "A0 Amount ") +
                            ": Amount has the generated name A4 where kaldo gives A0; Tries (offset " +
                            at(s, "A4 Tries ") + ") has A4 too",
                        false}};
                 }},
    // Each name once, but not in the turn kaldo gives them.
    ReportDamage{"VariableNamesSwapped",
                 [](std::string& s) { change(s, "A1 Litres ", "A2 Litres "), change(s, "A2 Due ", "A1 Due "); },
                 [](const std::string& s) {
                   return std::vector<Expected>{
                       {"offset " + at(s, "A1 Litres ") + ": Litres has the generated name A2 where kaldo gives A1",
                        false},
                       {"offset " + at(s, "A2 Due ") + ": Due has the generated name A1 where kaldo gives A2",
                        false}};
                 }},
    ReportDamage{"FastNameGivenTwice", [](std::string& s) { change(s, "B  Key ", "A  Key "); },
                 [](const std::string& s) {
                   return std::vector<Expected>{{"offset " + at(s, "B  Key ") +
                                                     ": Key has the generated name A where kaldo gives B; Vol "
                                                     "(offset " + at(s, "A  Vol ") + ") has A too",
                                                 false}};
                 }},
    ReportDamage{"LabelAtNoRecord",
                 [](std::string& s) { change(s, "00 TooLittle            AskForAmount         L   730 ",
                                             "00 TooLittle            AskForAmount         L   734 "); },
                 [](const std::string& s) {
                   return std::vector<Expected>{
                       {"offset " + at(s, "00 TooLittle ") + ": TooLittle (line 734) stands before no record",
                        true}};
                 }},
    ReportDamage{"LabelBeforeTheOneBefore",
                 [](std::string& s) { change(s, "00 Fault                Main                 L   330 ",
                                             "00 Fault                Main                 L    40 "); },
                 [](const std::string& s) {
                   return std::vector<Expected>{
                       {"offset " + at(s, "00 Fault ") + ": Fault (line 40) stands before no record", true}};
                 }},
    ReportDamage{"ProcedureAtNoRecord",
                 [](std::string& s) { change(s, "00 Deliver              Deliver              P   930 ",
                                             "00 Deliver              Deliver              P   935 "); },
                 [](const std::string& s) {
                   return std::vector<Expected>{
                       {"offset " + at(s, "00 Deliver ") + ": Deliver (line 935) stands before no record", true}};
                 }},
    ReportDamage{"ValueWithEndOfText",
                 [](std::string& s) { change(s, "00 PricePerLitre        Main                 C     0 \"1.859\"",
                                             "00 PricePerLitre        Main                 C     0 \"1.8\x1A" "9\""); },
                 [](const std::string& s) {
                   return std::vector<Expected>{{"offset " + at(s, "00 PricePerLitre ") +
                                                     ": PricePerLitre has a value text that no declaration "
                                                     "gives back",
                                                 true}};
                 }}
};
INSTANTIATE_TEST_SUITE_P(
    Example, ReportFaults, ::testing::ValuesIn(kExampleReportFaultsCases),
    [](const ::testing::TestParamInfo<ReportDamage>& info) { return std::string(info.param.name); });

void expect_sound(const TempDir& dir, const std::string& base) {
  ToolRun r = run_tmlist(dir, "-s " + base);
  EXPECT_EQ(r.code, 0) << base;
  EXPECT_EQ(r.err, "") << base;
}

// No false alarm on what kaldo writes: every clean fixture, the example,
// a generated program, and labels at the ends of pages, procedures
// declared before CODE and a second page begun twice.
TEST(ReportCheck, FindsNothingInTheReportsKaldoWrites) {
  const fs::path root(KALDO_SOURCE_DIR);
  int sources = 0;
  for (const fs::path& folder : {root / "examples", root / "tests/fixtures/golden", root / "tests/fixtures/decl"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".TME") continue;
      TempDir built;
      for (const auto& file : fs::directory_iterator(folder)) fs::copy_file(file.path(), built.path / file.path().filename());
      if (!built.exists("KALDO.OVL")) built.add_keywords();
      std::string base = entry.path().stem().string();
      if (run_kaldo(built, {base}).code != 0) continue;
      expect_sound(built, base);
      ++sources;
    }
  }
  EXPECT_GE(sources, 11);
  TempDir generated;
  gen_program::write_to(gen_program::generate(1), generated.path);
  ASSERT_EQ(run_kaldo(generated, {"PROG"}).code, 0);
  expect_sound(generated, "PROG");
  TempDir ends;
  ends.write("KALDO.OVL", "PRINT 1 H80\nGOTO 1 H82\n");
  ends.write("ENDS.TME",
             "#PROC Early\n#DECLVAR\nE\n#END\n#ENDPROC\n#DECLFAST\nF\n#END\n#CODE\n#->First\nPRINT 1\n#->Last1\n"
             "#PAGE\n#->Top2\nPRINT 2\n#PROC Late\n#->Inner\nGOTO Inner\n#->LateEnd\n#ENDPROC\n"
             "#PAGE\n#->Top3\nPRINT 3\n#->Last3\n#END\n");
  ASSERT_EQ(run_kaldo(ends, {"ENDS"}).code, 0);
  expect_sound(ends, "ENDS");
}

SymbolRow row(char kind, const std::string& target, const std::string& name, int line = 0) {
  SymbolRow r;
  r.kind = kind;
  r.target = target;
  r.name = name;
  r.line = line;
  r.value = "\"\"";
  return r;
}

// Past Z9 (and Z) kaldo gives the last name again: that is its turn too.
TEST(ReportCheck, NamesPastTheLastAreTheLastAgain) {
  std::vector<SymbolRow> rows;
  for (int i = 0; i < 27; ++i) rows.push_back(row('F', i < 26 ? std::string{static_cast<char>('A' + i), ' '} : "Z ", "F"));
  for (int i = 0; i < 261; ++i) {
    int n = i < 260 ? i : 259;
    rows.push_back(row('V', {static_cast<char>('A' + n / 10), static_cast<char>('0' + n % 10)}, "V"));
  }
  EXPECT_TRUE(check_report(rows, {10}, true).faults.empty());
}

// With a row out of form the turns are not known: a name given twice
// within its kind is still a fault, the same name in the other kind is not.
TEST(ReportCheck, WithARowMissingNamesMustStillDiffer) {
  std::vector<SymbolRow> rows = {row('V', "A0", "One"), row('F', "A ", "Fast"), row('V', "A5", "Two"),
                                 row('V', "A0", "Three")};
  rows[0].offset = 3;
  rows[3].offset = 80;
  ReportCheck check = check_report(rows, {10}, false);
  ASSERT_EQ(check.faults.size(), 1u);
  EXPECT_EQ(check.faults[0].row, 3u);
  EXPECT_EQ(check.faults[0].fault.offset, 80u);
  EXPECT_EQ(check.faults[0].fault.text, "Three has the generated name A0, which One (offset 3) has too");
  EXPECT_FALSE(check.left_out[3]);
}

// Labels and procedures stand at gaps in the order of their rows: on a
// record's line, on the line after a piece's last record, several on one.
TEST(ReportCheck, LinesStandAtGapsInTheirOrder) {
  const std::vector<uint16_t> gaps = {10, 20, 30, 18000, 18010, 18000, 18010};
  struct Case {
    std::vector<int> lines;
    std::vector<int> gap;  // per row; -1: a fault
  } cases[] = {
      {{10, 10, 30, 18000, 18010, 18000}, {0, 0, 2, 3, 4, 5}},
      {{20, 10}, {1, -1}},
      {{18010, 18000, 18010}, {4, 5, 6}},
      {{25}, {-1}},
      {{18020}, {-1}},
  };
  for (const Case& c : cases) {
    std::vector<SymbolRow> rows;
    for (int line : c.lines) rows.push_back(row('L', "00", "Here", line));
    ReportCheck check = check_report(rows, gaps, true);
    std::size_t faults = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(check.gap[k], c.gap[k]) << "row " << k << " line " << c.lines[k];
      EXPECT_EQ(check.left_out[k], c.gap[k] < 0);
      faults += c.gap[k] < 0;
    }
    EXPECT_EQ(check.faults.size(), faults);
  }
}

}  // namespace
