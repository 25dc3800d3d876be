// A hover inside a published diagnostic's range tells the error: its
// number, the Italian text and the English explanation, after what the
// hover gives for a name there.
#include <gtest/gtest.h>

#include "example_fixture.h"
#include "kaldo_analyzer.h"

namespace diagnostic_hover_test {
namespace {

using lsp_test::ExampleSession;
using lsp_test::json;
using lsp_test::place_of;
using lsp_test::range_of;
using lsp_test::with;

struct HoverCase {
  const char* what;
  const char* from;
  const char* to;
  const char* context;  // hovered at its first occurrence after the change, `skip` characters in
  int skip;
  const char* name_part;  // the start of the name's own hover; empty: none
  int code;               // 0: no diagnostic there
  const char* italian;
};

class DiagnosticHover : public ::testing::TestWithParam<HoverCase> {};

TEST_P(DiagnosticHover, TellsTheErrorUnderTheCursor) {
  const HoverCase& c = GetParam();
  ExampleSession s;
  std::string text = with(s.text("PUMP.TME"), c.from, c.to);
  s.open("PUMP.TME", text);
  s.analyse();
  json position = place_of(text, c.context);
  position["character"] = position["character"].get<int>() + c.skip;
  json r = s.ask(9, "textDocument/hover", {{"textDocument", {{"uri", s.uri("PUMP.TME")}}}, {"position", position}});
  ASSERT_TRUE(r["result"].is_object()) << r.dump();
  std::string value = r["result"]["contents"]["value"];
  std::string problem = "kaldo error " + std::to_string(c.code) + ": " + c.italian + "\n\n" + lsp::explanation(c.code);
  if (c.code == 0) {
    EXPECT_EQ(value.find("kaldo error"), std::string::npos) << value;
  } else if (*c.name_part) {
    EXPECT_EQ(value.rfind(c.name_part, 0), 0u) << value;
    EXPECT_EQ(value.substr(value.size() - std::min(value.size(), problem.size() + 2)), "\n\n" + problem);
  } else {
    EXPECT_EQ(value, problem);
    EXPECT_EQ(r["result"]["range"], range_of(text, c.context));
  }
}

const DiagnosticHover::ParamType kHoverDiagnosticHoverCases[] = {
    HoverCase{"an_undeclared_name", "Tries = Tries + 1", "Tries = Trise + 1", "Trise", 1, "", 11,
              "identificatore non dichiarato"},
    HoverCase{"at_the_end_of_its_range", "Tries = Tries + 1", "Tries = Trise + 1", "Trise", 5, "", 11,
              "identificatore non dichiarato"},
    HoverCase{"a_name_with_an_error", "Sep, Digits", "Sep, Sep", "Sep, Sep", 6, "Sep: variable in ReadCard", 15,
              "simbolo definito piu' volte"},
    HoverCase{"a_clean_name_nearby", "Tries = Tries + 1", "Tries = Trise + 1", "Tries = Trise", 1,
              "Tries: variable", 0, ""}
};
INSTANTIATE_TEST_SUITE_P(
    Hover, DiagnosticHover, ::testing::ValuesIn(kHoverDiagnosticHoverCases),
    [](const auto& info) { return std::string(info.param.what); });

// A diagnostic without a number (the irregular end) shows its text alone.
TEST(DiagnosticHover, TheIrregularEndShowsItsText) {
  ExampleSession s;
  std::string text = s.text("PUMP.TME");
  text = text.substr(0, text.rfind("#END"));
  s.open("PUMP.TME", text);
  s.analyse();
  json end = {{"line", std::count(text.begin(), text.end(), '\n')}, {"character", 0}};
  json r = s.ask(9, "textDocument/hover", {{"textDocument", {{"uri", s.uri("PUMP.TME")}}}, {"position", end}});
  ASSERT_TRUE(r["result"].is_object()) << r.dump();
  EXPECT_EQ(r["result"]["contents"]["value"], "Raggiunta la fine del file sorgente in modo irregolare");
  EXPECT_EQ(r["result"]["range"], json({{"start", end}, {"end", end}}));
}

}  // namespace
}  // namespace diagnostic_hover_test
