// Folding ranges: procedures, #IF blocks (a false one as pass 1 skipped
// it), declaration blocks and runs of comment lines.
#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace folding_test {
namespace {

using lsp_test::EditingSession;
using lsp_test::json;
using lsp_test::place_of;

int line_of(const std::string& text, const std::string& what, int n = 0) {
  return place_of(text, what, n)["line"].get<int>();
}

json fold(int first, int last, bool comment = false) {
  json f = {{"startLine", first}, {"endLine", last}};
  if (comment) f["kind"] = "comment";
  return f;
}

bool has(const json& folds, const json& f) {
  for (const json& x : folds)
    if (x == f) return true;
  return false;
}

TEST(Folding, TheExample) {
  EditingSession s;
  std::string main = s.text("PUMP.TME");
  s.open("PUMP.TME", main);
  s.analyse();
  json folds = s.ask(4, "textDocument/foldingRange", s.doc("PUMP.TME"))["result"];
  // Each closing directive stays in sight.
  int decl = line_of(main, "#DECLCONST");
  int proc = line_of(main, "#PROC Deliver");
  int endproc = line_of(main.substr(main.find("#PROC Deliver")), "#ENDPROC") + proc;
  int printer = line_of(main, "#IF WithPrinter");
  int debug = line_of(main, "#IF WithDebug");
  const std::vector<json> expected = {
      fold(0, 10, true),                              // the heading's comment lines
      fold(decl, line_of(main, "WithDebug = _0")),     // #DECLCONST ... #END
      fold(line_of(main, "#DECLFAST"), line_of(main, "Pump\n#END")),
      fold(proc, endproc - 1),
      fold(line_of(main, "#DECLVAR\nDelivered"), line_of(main, "Delivered, Limit")),
      fold(printer, printer + 1),
      fold(debug, debug + 1),                         // false: as pass 1 skipped it
  };
  for (const json& f : expected) EXPECT_TRUE(has(folds, f)) << f.dump();
  // A single comment line is no fold; every fold opens before it closes.
  for (const json& f : folds) EXPECT_LT(f["startLine"].get<int>(), f["endLine"].get<int>() + 1) << f.dump();
  EXPECT_FALSE(has(folds, fold(line_of(main, "' Fast variables"), line_of(main, "' Fast variables"), true)));
}

TEST(Folding, AFalseIfEndsAtItsFirstEndif) {
  EditingSession s;
  s.show("FALSEIF.TME", lsp_test::kFalseIf);
  json folds = s.ask(4, "textDocument/foldingRange", s.doc("FALSEIF.TME"))["result"];
  // The #PROC inside the skipped block opens no procedure.
  EXPECT_EQ(folds, json::array({fold(1, 2), fold(4, 5), fold(9, 12)}));
}

TEST(Folding, AFalseIfTheInputEndsInFoldsToTheEnd) {
  EditingSession s;
  s.show("OPENIF.TME", "#DECLVAR\nX\n#END\n#CODE\n#IF _0\nPRINT X\n\nPRINT X\n");
  json folds = s.ask(4, "textDocument/foldingRange", s.doc("OPENIF.TME"))["result"];
  EXPECT_EQ(folds, json::array({fold(0, 1), fold(4, 7)}));
}

TEST(Folding, NestedTrueIfsAndProceduresWithoutEnd) {
  EditingSession s;
  std::string text =
      "#CODE\n#PROC A\nRETURN\n#PROC B\n#IF _1\n#IF _1\nRETURN\n#ENDIF\nRETURN\n#ENDIF\nRETURN\n#END\n";
  s.show("NEST.TME", text);
  json folds = s.ask(4, "textDocument/foldingRange", s.doc("NEST.TME"))["result"];
  // A: 1..2 (B begins a new scope); B to the end; the inner #IF in the outer.
  EXPECT_EQ(folds, json::array({fold(1, 2), fold(3, 11), fold(4, 8), fold(5, 6)}));
}

}  // namespace
}  // namespace folding_test
