// Completion at places of the example: what kaldo would read there.
#include <gtest/gtest.h>

#include <set>

#include "editing_fixture.h"

namespace completion_test {
namespace {

using lsp_test::EditingSession;
using lsp_test::json;
using lsp_test::moved;
using lsp_test::place_of;
using lsp_test::with;

// Read straight from the source tree, because the constructors need the text before the session
// they derive from exists.
std::string example() { return lsp_test::read_bytes(lsp_test::fs::path(KALDO_SOURCE_DIR) / "examples" / "PUMP.TME"); }

// A session with PUMP.TME open and analysed once before the first completion is asked. Tests find
// their cursor by searching main, the same text the server was given.
struct Opened : EditingSession {
  std::string main;
  explicit Opened(std::string text) : main(std::move(text)) {
    open("PUMP.TME", main);
    analyse();
  }
  // Adds Limit to Main's variables. Deliver declares a Limit too, so the name then has two entries
  // and the tests can tell which one a scope gets.
  Opened() : Opened(with(example(), "CardData\n#END", "CardData Limit\n#END")) {}

  json items_at(const json& position) {
    json r = ask(5, "textDocument/completion", at("PUMP.TME", position));
    return r["result"]["items"];
  }
  // The labels offered `skip` characters into the n-th occurrence of what.
  std::set<std::string> labels(const std::string& what, int skip, int n = 0) {
    // A set forgets order and repeats, so a label offered twice goes unnoticed here.
    std::set<std::string> out;
    for (const json& item : items_at(moved(place_of(main, what, n), skip))) out.insert(item["label"]);
    return out;
  }
  json item(const std::string& what, int skip, const std::string& label) {
    for (const json& i : items_at(moved(place_of(main, what), skip)))
      if (i["label"] == label) return i;
    // Becomes a json null. Indexing it yields null again, so a missing item shows up as a failed
    // comparison in the test.
    return nullptr;
  }
};

// Not the opposite of contains_none: with {"A"} offered and {"A", "B"} wanted, both return false.
bool contains_all(const std::set<std::string>& got, std::initializer_list<const char*> want) {
  for (const char* w : want)
    if (!got.count(w)) return false;
  return true;
}

bool contains_none(const std::set<std::string>& got, std::initializer_list<const char*> want) {
  for (const char* w : want)
    if (got.count(w)) return false;
  return true;
}

TEST(Completion, AfterAJumpTheLabelsTheScopeSees) {
  Opened s;
  // Five characters step over "GOTO ", which puts the cursor at the start of the label.
  std::set<std::string> in_main = s.labels("GOTO MainLoop", 5);
  EXPECT_TRUE(contains_all(in_main, {"MainLoop", "WaitCard", "CardAccepted", "GiveCardBack", "Fault"}));
  EXPECT_TRUE(contains_none(in_main, {"BadTrack", "Again", "Amount", "PRINT", "LinkOk"}));
  // Inside ReadCard: its own label, and Main's through the fall-back.
  std::set<std::string> in_proc = s.labels("GOTO BadTrack", 5);
  EXPECT_TRUE(contains_all(in_proc, {"BadTrack", "MainLoop"}));
  EXPECT_TRUE(contains_none(in_proc, {"Again"}));
  // After THEN the labels come with the rest.
  std::set<std::string> then = s.labels("Then GOTO Fault", 5);
  // Here the five characters step over "Then ", so the cursor stands before GOTO, where a
  // statement or a label may follow.
  EXPECT_TRUE(contains_all(then, {"Fault", "GOTO", "Result"}));
}

TEST(Completion, DirectiveNamesAfterTheHash) {
  Opened s;
  std::set<std::string> start = s.labels("#CODE", 1);
  EXPECT_EQ(start.size(), 14u);
  EXPECT_TRUE(contains_all(start, {"DECLVAR", "->", "procedure", "ENDINCLUDE"}));
  // Within a line only `procedure` goes on with it.
  EXPECT_EQ(s.labels("#procedure ResetPumps", 1), std::set<std::string>{"procedure"});
}

TEST(Completion, TheProceduresThenTheNamesOfTheOneNamed) {
  Opened s;
  // "#procedure " is 11 characters, so the cursor is at the procedure's name; 19 also steps over
  // "Deliver " and reaches the name after it.
  std::set<std::string> procs = s.labels("#procedure Deliver Delivered", 11);
  EXPECT_TRUE(contains_all(procs, {"ResetPumps", "Deliver", "ShowLines", "Flash"}));  // those two: DISPLAY.TMC
  EXPECT_TRUE(contains_none(procs, {"Amount", "MainLoop"}));
  std::set<std::string> own = s.labels("#procedure Deliver Delivered", 19);
  // Equality, not containment: the procedure's own name is offered with its variables and labels,
  // and nothing of Main's comes in through the fall-back.
  EXPECT_EQ(own, (std::set<std::string>{"Deliver", "Delivered", "Limit", "NozzlePos", "WaitNozzle", "Follow", "Stopped"}));
}

TEST(Completion, AfterTheUnderscoreWhatGivesAValue) {
  Opened s;
  std::set<std::string> got = s.labels("_ShortPause", 1);
  EXPECT_TRUE(contains_all(got, {"ShortPause", "LinkOk", "MaxTries", "MainLoop"}));
  // Variables and string constants are refused after '_' (error 24); a
  // procedure's entry is not in Main.
  EXPECT_TRUE(contains_none(got, {"Amount", "Vol", "Welcome", "ResetPumps"}));
}

TEST(Completion, TheFilesOfTheFolderInsideInclude) {
  Opened s;
  json items = s.items_at(place_of(s.main, "PUMPDEFS.TMC\""));
  std::set<std::string> names;
  for (const json& i : items) names.insert(i["label"]);
  EXPECT_EQ(names, (std::set<std::string>{"DISPLAY.TMC", "KALDO.OVL", "PUMPDEFS.TMC"}));
  ASSERT_FALSE(items.empty());
  json empty = place_of(s.main, "PUMPDEFS.TMC\"");
  // The cursor stands right after the opening quote with nothing typed before it, so the replaced
  // range is empty and the name to its right is left alone.
  EXPECT_EQ(items[0]["textEdit"]["range"], json({{"start", empty}, {"end", empty}}));
}

TEST(Completion, KeywordsAndTheNamesOfTheScope) {
  Opened s;
  std::set<std::string> in_main = s.labels("CLEAR", 0);
  // Directive-spelled keywords as kaldo reads them as keywords.
  EXPECT_TRUE(contains_all(in_main, {"PRINT", "GOSUB", "If", "End", "Amount", "Welcome", "LinkOk", "Limit"}));
  EXPECT_TRUE(contains_none(in_main, {"IF", "END", "Delivered", "Sep", "BadTrack"}));
  // Deliver's own Limit (B6) hides Main's (B1).
  json limit = s.item("Limit = Amount", 0, "Limit");
  EXPECT_EQ(limit["detail"], "variable \u2192 B6");
  // 6 is the protocol's completion kind for a variable.
  EXPECT_EQ(limit["kind"], 6);
  EXPECT_EQ(s.item("CLEAR", 0, "Limit")["detail"], "variable \u2192 B1");
  EXPECT_EQ(s.item("CLEAR", 0, "Welcome")["detail"], "string constant \u2192 \"     BENVENUTI\"");
  // The word typed so far is what the item replaces.
  json range = s.item("CLEAR", 3, "CLEAR")["textEdit"]["range"];
  // With the cursor after "CLE" only those three letters are replaced; the "AR" behind the cursor
  // is not part of the range.
  EXPECT_EQ(range["start"], place_of(s.main, "CLEAR"));
  EXPECT_EQ(range["end"], moved(place_of(s.main, "CLEAR"), 3));
}

TEST(Completion, AConstantsExpressionReadsTheNamesThatGiveAValue) {
  Opened s;
  // 13 characters pass "MaxAmount = _", so the cursor is just behind the underscore, where a value
  // is read.
  std::set<std::string> got = s.labels("MaxAmount = _150", 13);
  EXPECT_TRUE(contains_all(got, {"MinAmount", "LinkOk"}));
  EXPECT_TRUE(contains_none(got, {"Amount", "PRINT"}));
  EXPECT_TRUE(s.labels("MaxAmount = _150", 3).empty());  // the name being declared
}

TEST(Completion, NothingInACommentADeclarationBlockOrAFalseIf) {
  Opened s;
  EXPECT_TRUE(s.labels("' Start-up", 5).empty());
  // Eight characters step over "Amount, " to the second name of a declaration list, where new
  // names are made and none are looked up.
  EXPECT_TRUE(s.labels("Amount, Litres", 8).empty());
  EXPECT_TRUE(s.labels("PRINT \"DEBUG\"", 2).empty());
  EXPECT_TRUE(s.labels("CardWait, Result", 0).count("Result"));  // a program line: names
}

TEST(Completion, AfterTheLabelDirectiveTheJumpTargetsNotDeclared) {
  Opened s(with(example(), "#->Fault\n", "#->Fault\nGOTO Later\nGOSUB Soon\n#->\n"));
  // The search text ends in a line end, so it finds the bare directive and not "#->Fault". Fault
  // is left out as already declared, while the targets of both GOTO and GOSUB are offered.
  EXPECT_EQ(s.labels("#->\n", 3), (std::set<std::string>{"Later", "Soon"}));
}

}  // namespace
}  // namespace completion_test
