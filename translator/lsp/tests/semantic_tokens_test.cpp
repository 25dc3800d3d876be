// Semantic tokens of the example and of a false #IF: every token as kaldo
// reads it, the lines pass 1 skipped marked inactive.
#include <gtest/gtest.h>

#include "editing_fixture.h"
#include "semantic_tokens.h"

namespace semantic_tokens_test {
namespace {

using lsp_test::EditingSession;
using lsp_test::json;
using lsp_test::place_of;

// A decoded token: its text, its type and modifiers by name.
struct Tok {
  std::string text, type;
  std::vector<std::string> modifiers;
};

// Splits at LF alone, so a CR stays at the end of its line. A text ending in LF yields one more,
// empty line: "A\nB\n" gives "A", "B" and "". An empty text gives one empty line.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return lines;
}

// The tokens of a document by their "line:character".
std::map<std::string, Tok> tokens(EditingSession& s, const std::string& name, const std::string& text) {
  json legend = lsp::semantic_tokens_legend();
  // The reply is a flat array in groups of five numbers: line delta, character delta, length,
  // index into the legend's types, modifier bits.
  json data = s.ask(3, "textDocument/semanticTokens/full", s.doc(name))["result"]["data"];
  std::vector<std::string> lines = text_lines(text);
  std::map<std::string, Tok> out;
  std::size_t line = 0, ch = 0;
  // Testing i + 4 rather than subtracting from the size keeps the unsigned arithmetic from
  // wrapping on an empty array.
  for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
    std::size_t dl = data[i], dc = data[i + 1];
    // The character counts from the previous token only while the line stays the same; after a
    // line step it is absolute. From 4:0, deltas (0, 6) lead to 4:6 and then (1, 2) to 5:2, not
    // 5:8. This must run before line moves on.
    ch = dl ? dc : ch + dc;
    line += dl;
    // The text is cut by bytes at the token's columns, so the two agree only where a character is
    // one byte and one column. A token on a line beyond the text makes at() throw and fails the
    // test.
    Tok t{lines.at(line).substr(ch, data[i + 2]), legend["tokenTypes"][data[i + 3].get<int>()], {}};
    // Bit b stands for the legend's b-th modifier. The names come out in legend order, so an
    // expected list has to name them in that order too, as "declaration" before "readonly".
    for (std::size_t b = 0; b < legend["tokenModifiers"].size(); ++b)
      if (data[i + 4].get<int>() & (1 << b)) t.modifiers.push_back(legend["tokenModifiers"][b]);
    out[std::to_string(line) + ":" + std::to_string(ch)] = t;
  }
  return out;
}

// Has to build the same "line:character" form as tokens() does, since its result is looked up in
// that map.
std::string key(const json& p) {
  return std::to_string(p["line"].get<int>()) + ":" + std::to_string(p["character"].get<int>());
}

// One expected token, found by searching the source instead of by fixed line numbers. The searched
// text may be longer than the token, to pick the right place: skip then leads to the token inside
// it.
struct Case {
  std::string what;  // the text the token begins with
  int skip;          // characters into it
  int occurrence;
  std::string text, type;
  std::vector<std::string> modifiers;
};

TEST(SemanticTokens, TheExampleAsKaldoReadsIt) {
  EditingSession s;
  std::string main = s.text("PUMP.TME");
  s.open("PUMP.TME", main);
  s.analyse();
  std::map<std::string, Tok> toks = tokens(s, "PUMP.TME", main);
  // In "GOSUB #procedure ResetPumps" the skips are 6 for "#procedure" and 17 for the name, as
  // "GOSUB " has 6 characters and "#procedure " 11. Only the #ENDIF case asks for an occurrence
  // other than 0.
  const std::vector<Case> cases = {
      {"' PUMP.TME", 0, 0, main.substr(0, main.find('\n')), "comment", {}},
      {"#DECLCONST", 0, 0, "#DECLCONST", "macro", {}},
      {"Welcome $", 0, 0, "Welcome", "constant", {"declaration", "readonly"}},
      {"\"     BENVENUTI\"", 0, 0, "\"     BENVENUTI\"", "string", {}},
      {"_150", 0, 0, "_150", "number", {}},
      {"Vol Key", 0, 0, "Vol", "variable", {"declaration"}},
      {"Amount, Litres", 0, 0, "Amount", "variable", {"declaration"}},
      {"CLEAR", 0, 0, "CLEAR", "keyword", {}},
      {"GOSUB #procedure ResetPumps", 6, 0, "#procedure", "macro", {}},
      {"GOSUB #procedure ResetPumps", 17, 0, "ResetPumps", "function", {}},
      {"If Result <> LinkOk", 0, 0, "If", "keyword", {}},
      {"If Result <> LinkOk", 3, 0, "Result", "variable", {}},
      {"If Result <> LinkOk", 13, 0, "LinkOk", "constant", {"readonly"}},  // declared in PUMPDEFS.TMC
      {"GOTO Fault", 5, 0, "Fault", "label", {}},  // used before its #->
      {"#->MainLoop", 0, 0, "#->", "macro", {}},
      {"#->MainLoop", 3, 0, "MainLoop", "label", {"declaration"}},
      {"WAIT _ShortPause", 5, 0, "_ShortPause", "constant", {"readonly"}},
      {"Tries = Tries + 1", 16, 0, "1", "number", {}},
      {"#PROC ResetPumps", 6, 0, "ResetPumps", "function", {"declaration"}},
      // The qualified use finds Deliver's own Delivered, from Main.
      {"#procedure Deliver Delivered", 19, 0, "Delivered", "variable", {}},
      {"#IF WithDebug", 4, 0, "WithDebug", "constant", {"readonly"}},
      // WithDebug is _0: pass 1 skipped the line.
      {"PRINT \"DEBUG\"", 0, 0, "PRINT \"DEBUG\"; CardNo; Amount; Litres; Due", "comment", {"inactive"}},
      {"#ENDIF", 0, 1, "#ENDIF", "macro", {}},
      // WithPrinter is _1: read as usual.
      {"GOSUB #procedure PrintReceipt", 0, 0, "GOSUB", "keyword", {}},
      {"End\n#END", 0, 0, "End", "keyword", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto it = toks.find(key(lsp_test::moved(place_of(main, c.what, c.occurrence), c.skip)));
    // Fatal, because the checks below dereference the iterator.
    ASSERT_NE(it, toks.end());
    EXPECT_EQ(it->second.text, c.text);
    EXPECT_EQ(it->second.type, c.type);
    EXPECT_EQ(it->second.modifiers, c.modifiers);
  }
}

TEST(SemanticTokens, AnUndeclaredNameAndADirectiveWordAreNoToken) {
  EditingSession s;
  std::string text = "#DECLVAR\nX\n#END\n#CODE\nPRINT Nope; IF X\n#END\n";
  s.show("BAD.TME", text);
  std::map<std::string, Tok> toks = tokens(s, "BAD.TME", text);
  // Indexing a missing position adds an empty Tok, so the check fails on an empty type. The
  // count() checks need keys that were not indexed before them, or they would find that added
  // entry.
  EXPECT_EQ(toks["4:0"].type, "keyword");
  EXPECT_EQ(toks.count("4:6"), 0u);   // error 11
  EXPECT_EQ(toks.count("4:12"), 0u);  // error 12
  EXPECT_EQ(toks["4:15"].type, "variable");
}

TEST(SemanticTokens, AFalseIfBlockIsInactiveAsPassOneSkippedIt) {
  EditingSession s;
  s.show("FALSEIF.TME", lsp_test::kFalseIf);
  std::map<std::string, Tok> toks = tokens(s, "FALSEIF.TME", lsp_test::kFalseIf);
  // The constant's value (0) comes from the run: no text tells it.
  EXPECT_EQ(toks["9:0"].type, "macro");
  EXPECT_EQ(toks["9:4"].type, "constant");
  // Each skipped line is a single token starting at its first character.
  for (const char* k : {"10:0", "11:0", "12:0"}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(toks[k].type, "comment");
    EXPECT_EQ(toks[k].modifiers, std::vector<std::string>{"inactive"});
  }
  EXPECT_EQ(toks["12:0"].text, "#PROC Hidden");
  EXPECT_EQ(toks.count("11:6"), 0u);  // no token of its own inside
  EXPECT_EQ(toks["13:0"].text, "#ENDIF");
  // The #ENDIF that closes the block was itself read, so it keeps its usual look.
  EXPECT_TRUE(toks["13:0"].modifiers.empty());
  // After the block: Main's Count, as the skipped #PROC changed no scope.
  EXPECT_EQ(toks["14:0"].type, "keyword");
  EXPECT_EQ(toks["14:6"].type, "variable");
  EXPECT_EQ(toks["14:12"].text, "' shown");
  EXPECT_EQ(toks["14:12"].type, "comment");
}

TEST(SemanticTokens, ABlockTheInputEndsInIsInactiveToTheEnd) {
  EditingSession s;
  std::string text = "#DECLVAR\nX\n#END\n#CODE\n#IF _0\nPRINT X\n\nPRINT X\n";
  s.show("OPENIF.TME", text);
  std::map<std::string, Tok> toks = tokens(s, "OPENIF.TME", text);
  EXPECT_EQ(toks["5:0"].modifiers, std::vector<std::string>{"inactive"});
  EXPECT_EQ(toks["7:0"].modifiers, std::vector<std::string>{"inactive"});
  // The #IF that opens the block is not part of what it leaves out.
  EXPECT_EQ(toks["4:0"].type, "macro");
}

TEST(SemanticTokens, ContinuationAndCrLfAsKaldoJoinsThem) {
  EditingSession s;
  std::string text = "#DECLVAR\r\nAlpha\r\n#END\r\n#CODE\r\nPRINT Alpha;\r\n& Alpha ' note\r\n#END\r\n";
  s.show("CONT.TME", text);
  std::map<std::string, Tok> toks = tokens(s, "CONT.TME", text);
  EXPECT_EQ(toks["4:0"].type, "keyword");
  EXPECT_EQ(toks["5:2"].text, "Alpha");  // the continuation's name, after its '&'
  EXPECT_EQ(toks["5:2"].type, "variable");
  EXPECT_EQ(toks.count("5:0"), 0u);  // the '&' is dropped, no token
  // text_lines() leaves the CR on the line, so a comment token reaching one character too far
  // would read "' note\r" here.
  EXPECT_EQ(toks["5:8"].text, "' note");
}

}  // namespace
}  // namespace semantic_tokens_test
