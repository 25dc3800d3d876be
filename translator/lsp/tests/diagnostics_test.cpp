// kaldo's errors as the editor gets them: on the URI of the file they are
// in, placed as --diagnostics=gnu places them, to the end of the token.
#include <gtest/gtest.h>

#include "example_fixture.h"
#include "kaldo_analyzer.h"

namespace diagnostics_test {
namespace {

using lsp_test::error_json;
using lsp_test::ExampleSession;
using lsp_test::json;
using lsp_test::range_of;
using lsp_test::with;

TEST(Diagnostics, TheSecondLineExplainsInEnglishAndSaysHowToMend) {
  EXPECT_EQ(lsp::explanation(11).rfind("(undeclared identifier) ", 0), 0u) << lsp::explanation(11);
  EXPECT_NE(lsp::explanation(11).find(" To mend: Correct the spelling, declare the name"), std::string::npos);
  EXPECT_EQ(lsp::explanation(17).rfind("(string constant not closed by a double quote)", 0), 0u) << lsp::explanation(17);
  EXPECT_EQ(lsp::explanation(0), "");
  EXPECT_EQ(lsp::explanation(41), "");
}

TEST(Diagnostics, TheExampleIsCleanAndNothingIsWritten) {
  ExampleSession s;
  std::set<std::string> before = s.folder();
  s.open("PUMP.TME", s.text("PUMP.TME"));
  auto published = s.analyse();
  ASSERT_TRUE(published.count(s.uri("PUMP.TME")));
  EXPECT_EQ(published[s.uri("PUMP.TME")]["diagnostics"], json::array());
  EXPECT_EQ(published[s.uri("PUMP.TME")]["version"], 1);
  // Both included files get their (empty) lists, without a version: they are not open.
  for (const char* name : {"PUMPDEFS.TMC", "DISPLAY.TMC"}) {
    ASSERT_TRUE(published.count(s.uri(name))) << name;
    EXPECT_EQ(published[s.uri(name)], json({{"uri", s.uri(name)}, {"diagnostics", json::array()}}));
  }
  EXPECT_EQ(s.folder(), before);
}

TEST(Diagnostics, AnUndeclaredNameInTheMainFile) {
  ExampleSession s;
  std::string text = with(s.text("PUMP.TME"), "Tries = Tries + 1", "Tries = Trise + 1");
  s.open("PUMP.TME", text);
  auto published = s.analyse();
  EXPECT_EQ(published[s.uri("PUMP.TME")]["diagnostics"],
            json::array({error_json(range_of(text, "Trise"), 11, "identificatore non dichiarato")}));
  EXPECT_EQ(s.folder().count("PUMP.TMA"), 0u);
}

// An error in a closed included file, read from the disk: on its own URI,
// and related to the #INCLUDE line that brings it in.
TEST(Diagnostics, AnErrorInAClosedIncludedFile) {
  ExampleSession s;
  std::string display = with(s.text("DISPLAY.TMC"), "Line1$ + Blank", "Line1$ + Blnk");
  s.write("DISPLAY.TMC", display);
  std::string main = s.text("PUMP.TME");
  s.open("PUMP.TME", main);
  auto published = s.analyse();
  EXPECT_EQ(published[s.uri("PUMP.TME")]["diagnostics"], json::array());
  json expected = error_json(range_of(display, "Blnk"), 11, "identificatore non dichiarato");
  expected["relatedInformation"] = json::array(
      {{{"location", {{"uri", s.uri("PUMP.TME")}, {"range", range_of(main, "\"DISPLAY.TMC\"")}}},
        {"message", "included here"}}});
  EXPECT_EQ(published[s.uri("DISPLAY.TMC")]["diagnostics"], json::array({expected}));
}

// An open included file is read from its unsaved buffer; closing it goes
// back to the file on disk.
TEST(Diagnostics, AnOpenIncludedFileIsReadFromItsBuffer) {
  ExampleSession s;
  std::string main = s.text("PUMP.TME");
  std::string defs = with(s.text("PUMPDEFS.TMC"), "KeyCancel = _27", "KeyCancl = _27");
  s.open("PUMPDEFS.TMC", defs);
  s.analyse();  // PUMPDEFS.TMC alone: a program of its own
  s.open("PUMP.TME", main);
  auto published = s.analyse();
  json errors = published[s.uri("PUMP.TME")]["diagnostics"];
  ASSERT_EQ(errors.size(), 2u) << errors.dump();  // KeyCancel is used twice
  EXPECT_EQ(errors[0], error_json(range_of(main, "KeyCancel", 0), 11, "identificatore non dichiarato"));
  EXPECT_EQ(errors[1], error_json(range_of(main, "KeyCancel", 1), 11, "identificatore non dichiarato"));
  s.send(lsp_test::note("textDocument/didClose", {{"textDocument", {{"uri", s.uri("PUMPDEFS.TMC")}}}}));
  s.take();
  s.send(lsp_test::note("textDocument/didSave", {{"textDocument", {{"uri", s.uri("PUMP.TME")}}}}));
  published = s.analyse();
  EXPECT_EQ(published[s.uri("PUMP.TME")]["diagnostics"], json::array());
}

struct MistakeCase {
  const char* what;
  const char* from;
  const char* to;
  const char* context;  // the error points into its first occurrence after the change
  std::size_t at, size;  // the token within the context
  int code;
  const char* message;
};

class Mistakes : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(Mistakes, ArePlacedOnTheirToken) {
  const MistakeCase& c = GetParam();
  ExampleSession s;
  std::string text = with(s.text("PUMP.TME"), c.from, c.to);
  s.open("PUMP.TME", text);
  json errors = s.analyse()[s.uri("PUMP.TME")]["diagnostics"];
  ASSERT_FALSE(errors.empty());
  json expected = {{"start", lsp_test::place_of(text, c.context)}};
  expected["start"]["character"] = expected["start"]["character"].get<std::size_t>() + c.at;
  expected["end"] = expected["start"];
  expected["end"]["character"] = expected["start"]["character"].get<std::size_t>() + c.size;
  EXPECT_EQ(errors[0], error_json(expected, c.code, c.message)) << errors.dump();
}

const Mistakes::ParamType kDiagnosticsMistakesCases[] = {
    MistakeCase{"redefined", "Sep, Digits", "Sep, Sep", "Sep, Sep", 5, 3, 15, "simbolo definito piu' volte"},
    MistakeCase{"unknown_directive", "\n#PAGE\n", "\n#PAGGINA\n", "#PAGGINA", 1, 7, 14,
                "direttiva sconosciuta"},
    // The token runs to the end of the line: the string is not closed.
    MistakeCase{"unterminated_string", "PUT 1, \"MARBOLIN - RICEVUTA\"", "PUT 1, \"MARBOLIN",
                "\"MARBOLIN\n", 0, 9, 17, "costante stringa non terminata da virgolette"},
    MistakeCase{"missing_include", "#INCLUDE \"DISPLAY.TMC\"", "#INCLUDE \"DISPLAX.TMC\"",
                "\"DISPLAX.TMC\"", 0, 13, 28, "file da includere non trovato"},
    // Past column 1 of a continuation line, as --diagnostics=gnu counts it.
    MistakeCase{"on_a_continuation_line", "Digits = Sep - 2", "Digits = Sep -\n& Sepp", "Sepp", 0, 4, 11,
                "identificatore non dichiarato"}
};
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, Mistakes, ::testing::ValuesIn(kDiagnosticsMistakesCases),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Diagnostics, AnIrregularEndIsShownAtTheEndOfTheFile) {
  ExampleSession s;
  std::string text = s.text("PUMP.TME");
  text = text.substr(0, text.rfind("#END"));
  s.open("PUMP.TME", text);
  json errors = s.analyse()[s.uri("PUMP.TME")]["diagnostics"];
  std::size_t lines = std::count(text.begin(), text.end(), '\n');
  json at = {{"line", lines}, {"character", 0}};
  // The likely cause points at the last line, the "End" before the cut.
  json last = {{"start", {{"line", lines - 1}, {"character", 0}}}, {"end", {{"line", lines - 1}, {"character", 3}}}};
  const char* cause = "no #END ends the program; it is the source's last line";
  EXPECT_EQ(errors, json::array({{{"range", {{"start", at}, {"end", at}}},
                                  {"severity", 1},
                                  {"source", "kaldo"},
                                  {"message", "Raggiunta la fine del file sorgente in modo irregolare"},
                                  {"relatedInformation",
                                   json::array({{{"location", {{"uri", s.uri("PUMP.TME")}, {"range", last}}},
                                                 {"message", cause}}})}},
                                 {{"range", last}, {"severity", 4}, {"source", "kaldo"}, {"message", cause}}}));
}

}  // namespace
}  // namespace diagnostics_test
