// Hover, definition and the links of #INCLUDE, from the analysis of the
// bundled example: across the main and the included files, in the scope
// the name stands in.
#include <gtest/gtest.h>

#include "example_fixture.h"

namespace navigation_test {
namespace {

using lsp_test::ExampleSession;
using lsp_test::json;
using lsp_test::place_of;
using lsp_test::range_of;
using lsp_test::with;

json at(const ExampleSession& s, const std::string& name, const json& position) {
  return {{"textDocument", {{"uri", s.uri(name)}}}, {"position", position}};
}

// The example with Limit also in Main: Deliver's own Limit shadows it there.
std::string shadowing_example(const ExampleSession& s) {
  return with(s.text("PUMP.TME"), "CardData\n#END", "CardData Limit\n#END");
}

struct Opened : ExampleSession {
  std::string main;
  Opened() {
    main = shadowing_example(*this);
    open("PUMP.TME", main);
    analyse();
  }
  // Asked at `skip` characters into the first occurrence of what.
  json hover_text(const std::string& what, int skip = 0) {
    json r = ask(7, "textDocument/hover", at(*this, "PUMP.TME", moved(place_of(main, what), skip)));
    return r["result"].is_null() ? json() : r["result"]["contents"]["value"];
  }
  json definition(const std::string& what, int skip = 0) {
    return ask(8, "textDocument/definition", at(*this, "PUMP.TME", moved(place_of(main, what), skip)))["result"];
  }
  static json moved(json p, int skip) {
    p["character"] = p["character"].get<int>() + skip;
    return p;
  }
};

TEST(Hover, NamesTellKindScopeDeclarationAndWhatTheyBecome) {
  Opened s;
  // Generated names go in declaration order: 14 string constants..., the
  // variables from A0 on (Amount is the first #DECLVAR name).
  // Fast variables from A (Vol, Key, Pump), variables from A0 (Amount first).
  EXPECT_EQ(s.hover_text("Amount, Litres"), json("Amount: variable in Main \u2192 A0\n\ndeclared at PUMP.TME:50"));
  EXPECT_EQ(s.hover_text("Pump\n#END"), json("Pump: fast variable in Main \u2192 C\n\ndeclared at PUMP.TME:46"));
  EXPECT_EQ(s.hover_text("LinkOk"), json("LinkOk: constant in Main \u2192 \"0\"\n\ndeclared at PUMPDEFS.TMC:5"));
  EXPECT_EQ(s.hover_text("Welcome $"),
            json("Welcome: string constant in Main \u2192 \"     BENVENUTI\"\n\ndeclared at PUMP.TME:15"));
}

TEST(Hover, AProcedureOwnVariableShadowsMain) {
  Opened s;
  std::string inside = "Limit = Amount";  // in Deliver
  json text = s.hover_text(inside);
  ASSERT_TRUE(text.is_string());
  EXPECT_EQ(text.get<std::string>().substr(0, 25), "Limit: variable in Delive");
  std::string main_one = s.hover_text("Limit\n#END").get<std::string>();
  EXPECT_EQ(main_one.substr(0, 22), "Limit: variable in Mai");
  EXPECT_NE(text, main_one);  // two entries, two generated names
}

TEST(Hover, AKeywordShowsItsCodeAndNothingElseGetsAnAnswer) {
  Opened s;
  json text = s.hover_text("GOSUB");
  ASSERT_TRUE(text.is_string());
  EXPECT_EQ(text.get<std::string>().substr(0, 21), "GOSUB: keyword, code ");
  EXPECT_TRUE(s.hover_text("' PUMP.TME").is_null());  // a comment's first word is no name... of ours
}

TEST(Definition, ALabelUsedBeforeItsDeclaration) {
  Opened s;
  json d = s.definition("GOTO Fault", 5);
  json expected_start = place_of(s.main, "#->Fault");
  expected_start["character"] = 3;
  json expected_end = expected_start;
  expected_end["character"] = 8;
  EXPECT_EQ(d, json({{"uri", s.uri("PUMP.TME")}, {"range", {{"start", expected_start}, {"end", expected_end}}}}));
}

TEST(Definition, ANameDeclaredInTheIncludedFile) {
  Opened s;
  json d = s.definition("LinkOk");
  EXPECT_EQ(d, json({{"uri", s.uri("PUMPDEFS.TMC")}, {"range", range_of(s.text("PUMPDEFS.TMC"), "LinkOk")}}));
  // Declaration answers the same.
  EXPECT_EQ(s.ask(9, "textDocument/declaration", at(s, "PUMP.TME", place_of(s.main, "LinkOk")))["result"], d);
}

TEST(Definition, TheScopeDecidesWhichLimit) {
  Opened s;
  json d = s.definition("Limit = Amount");
  std::string declared = "Delivered, Limit";
  json start = place_of(s.main, declared);
  start["character"] = start["character"].get<int>() + 11;
  json end = start;
  end["character"] = start["character"].get<int>() + 5;
  EXPECT_EQ(d, json({{"uri", s.uri("PUMP.TME")}, {"range", {{"start", start}, {"end", end}}}}));
}

TEST(Definition, TheNameOfAnIncludeGoesToTheFile) {
  Opened s;
  json d = s.definition("PUMPDEFS.TMC\"");
  json zero = {{"line", 0}, {"character", 0}};
  EXPECT_EQ(d, json({{"uri", s.uri("PUMPDEFS.TMC")}, {"range", {{"start", zero}, {"end", zero}}}}));
  json links = s.ask(10, "textDocument/documentLink", {{"textDocument", {{"uri", s.uri("PUMP.TME")}}}})["result"];
  EXPECT_EQ(links, json::array({{{"range", range_of(s.main, "PUMPDEFS.TMC")}, {"target", s.uri("PUMPDEFS.TMC")}},
                                {{"range", range_of(s.main, "DISPLAY.TMC")}, {"target", s.uri("DISPLAY.TMC")}}}));
}

TEST(Capabilities, AdvertiseWhatIsAnswered) {
  ExampleSession s;
  lsp::Server fresh([](const json&) {}, s.analyzer);
  std::vector<json> out;
  lsp::Server server([&](const json& m) { out.push_back(m); }, s.analyzer);
  lsp::register_language_features(server, s.analyzer);
  server.receive(lsp::frame(lsp_test::request(1, "initialize", {{"capabilities", json::object()}}).dump()));
  ASSERT_EQ(out.size(), 1u);
  json c = out[0]["result"]["capabilities"];
  EXPECT_EQ(c["hoverProvider"], true);
  EXPECT_EQ(c["definitionProvider"], true);
  EXPECT_EQ(c["declarationProvider"], true);
  EXPECT_EQ(c["documentLinkProvider"], json({{"resolveProvider", false}}));
  EXPECT_EQ(c["referencesProvider"], true);
  EXPECT_EQ(c["documentHighlightProvider"], true);
  EXPECT_EQ(c["renameProvider"], json({{"prepareProvider", true}}));
  EXPECT_EQ(c["documentSymbolProvider"], true);
}

}  // namespace
}  // namespace navigation_test
