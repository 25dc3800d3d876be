// Code actions for kaldo's errors 11 and 12, asked with the diagnostics the
// server published.
#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace code_actions_test {
namespace {

using lsp_test::EditingSession;
using lsp_test::json;
using lsp_test::place_of;
using lsp_test::with;

// A session on PUMP.TME with one passage changed to provoke an error, analysed once. main keeps
// the changed text, so positions worked out from it agree with the buffer the server holds.
struct Fixed : EditingSession {
  std::string main;
  json diagnostics;
  explicit Fixed(const std::string& from, const std::string& to) {
    main = with(text("PUMP.TME"), from, to);
    open("PUMP.TME", main);
    diagnostics = analyse()[uri("PUMP.TME")]["diagnostics"];
  }
  // The diagnostic of code at the n-th place of what.
  json diagnostic(int code, const std::string& what, int skip = 0) {
    // skip moves the expected start to the right from the first occurrence of what. Code and start
    // must both match, so the same error elsewhere is not taken for it.
    json start = lsp_test::moved(place_of(main, what), skip);
    for (const json& d : diagnostics)
      if (d["code"] == code && d["range"]["start"] == start) return d;
    // Throwing ends the test here, with the missing diagnostic named, rather than sending a
    // request built on nothing.
    throw std::runtime_error("no diagnostic " + std::to_string(code) + " at " + what);
  }
  // Sends the diagnostic back as an editor does: its range as the place asked about, and itself as
  // the only one in the context.
  json actions(const json& d) {
    json p = doc("PUMP.TME");
    p["range"] = d["range"];
    p["context"] = {{"diagnostics", json::array({d})}};
    return ask(6, "textDocument/codeAction", p)["result"];
  }
  // A range whose start and end are equal replaces nothing, which makes the edit a pure insertion.
  json insertion_at(const json& position, const std::string& text) {
    return {{"range", {{"start", position}, {"end", position}}}, {"newText", text}};
  }
};

// Column 0 of the line after the one where what begins. For "CardData\n#END" the match begins on
// the CardData line, so the result is the start of the #END line, and text inserted there pushes
// #END down.
json line_start(const std::string& text, const std::string& what) {
  json p = place_of(text, what);
  p["line"] = p["line"].get<int>() + 1;
  p["character"] = 0;
  return p;
}

TEST(CodeActions, AnUndeclaredNameInMainGoesToMainsBlock) {
  Fixed s("CLEAR\n", "CLEAR\nExtra = 1\n");
  json d = s.diagnostic(11, "Extra");
  json a = s.actions(d);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["title"], "Declare Extra in the #DECLVAR block of Main");
  EXPECT_EQ(a[0]["kind"], "quickfix");
  EXPECT_EQ(a[0]["diagnostics"], json::array({d}));
  // A line of its own before the #END that closes the block.
  EXPECT_EQ(a[0]["edit"]["changes"][s.uri("PUMP.TME")],
            json::array({s.insertion_at(line_start(s.main, "CardData\n#END"), "Extra\n")}));
}

// The expected place follows Deliver's own list of variables, so an edit that went to Main's block
// would fail even with the right title.
TEST(CodeActions, AnUndeclaredNameInAProcedureGoesToItsOwnBlock) {
  Fixed s("Shown = 0\n", "Shown = 0\nSpare = 1\n");
  json a = s.actions(s.diagnostic(11, "Spare"));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["title"], "Declare Spare in the #DECLVAR block of Deliver");
  EXPECT_EQ(a[0]["edit"]["changes"][s.uri("PUMP.TME")],
            json::array({s.insertion_at(line_start(s.main, "Delivered, Limit, NozzlePos"), "Spare\n")}));
}

TEST(CodeActions, AProcedureWithoutABlockDeclaresInMain) {
  Fixed s("KEYCLEAR\n", "KEYCLEAR\nTyped = 0\n");  // in AskForAmount, which has no #DECLVAR
  json a = s.actions(s.diagnostic(11, "Typed"));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["title"], "Declare Typed in the #DECLVAR block of Main");
}

// A variable cannot stand after '_', so declaring one would only trade this error for another. The
// diagnostic itself must still be there, as diagnostic() throws otherwise; the reply is an empty
// array, not null.
TEST(CodeActions, NoVariableWhereAValueIsMeant) {
  Fixed s("WAIT _ShortPause\nGOTO MainLoop", "WAIT _Nope\nGOTO MainLoop");
  EXPECT_EQ(s.actions(s.diagnostic(11, "Nope")), json::array());
}

TEST(CodeActions, ADirectiveSpelledKeywordIsWrittenAsAKeyword) {
  struct Case {
    std::string from, to, word;
    std::string spelling;
  };
  for (const Case& c : {Case{"If Result <> LinkOk Then GOTO Fault", "IF Result <> LinkOk Then GOTO Fault", "IF", "If"},
                        Case{"End\n#END", "END\n#END", "END", "End"}}) {
    SCOPED_TRACE(c.word);
    Fixed s(c.from, c.to);
    // c.to begins with the misspelt word, so its place is also where the diagnostic starts.
    json d = s.diagnostic(12, c.to);
    json a = s.actions(d);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["title"], "Write " + c.spelling + ": " + c.word + " in capitals is a directive");
    // The longer context finds the right spot, since a bare "END" could match inside an earlier
    // "#END". The end column is then set back to cover the word alone: 2 characters for IF, 3 for
    // END.
    json range = lsp_test::range_of(s.main, c.word + (c.word == "IF" ? " Result" : "\n#END"));
    range["end"]["character"] = range["start"]["character"].get<int>() + static_cast<int>(c.word.size());
    EXPECT_EQ(a[0]["edit"]["changes"][s.uri("PUMP.TME")], json::array({{{"range", range}, {"newText", c.spelling}}}));
  }
}

}  // namespace
}  // namespace code_actions_test
