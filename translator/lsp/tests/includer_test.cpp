// An included .TMC opened alone is read as the .TME of its folder that
// includes it reads it: its errors as that program's run finds them, its
// names as that program declares them; with no such program, on its own.
#include <gtest/gtest.h>

#include "example_fixture.h"
#include "includer.h"

namespace includer_test {
namespace {

using lsp_test::error_json;
using lsp_test::ExampleSession;
using lsp_test::json;
using lsp_test::place_of;
using lsp_test::range_of;

// X.TMC uses Total, which A.TME declares, and misspells it once.
constexpr const char* kIncluded =
    "' X.TMC - program lines of A.TME\n"  // 0
    "PRINT Total\n"                       // 1
    "Total = Totl + 1\n"                  // 2
    "#ENDINCLUDE\n";                      // 3

constexpr const char* kIncluder =
    "' A.TME\n"             // 0
    "#DECLVAR\n"            // 1
    "Total\n"               // 2
    "#END\n"                // 3
    "#CODE\n"               // 4
    "Total = 0\n"           // 5
    "#INCLUDE \"X.TMC\"\n"  // 6
    "PRINT Total\n"         // 7
    "#END\n";               // 8

constexpr const char* kOther =
    "' B.TME\n"
    "#DECLVAR\n"
    "Other\n"
    "#END\n"
    "#CODE\n"
    "Other = 1\n"
    "#END\n";

struct Folder : ExampleSession {
  std::string a = kIncluder, x = kIncluded;
  Folder() {
    write("A.TME", a);
    write("B.TME", kOther);
    write("X.TMC", x);
  }
  json errors_of_x_alone() {
    open("X.TMC", x);
    return analyse()[uri("X.TMC")]["diagnostics"];
  }
  json at_x(const std::string& what) const {
    return {{"textDocument", {{"uri", uri("X.TMC")}}}, {"position", place_of(x, what)}};
  }
};

TEST(Includer, AnErrorInTheIncludedFileIsFoundOnItsLine) {
  Folder s;
  json expected = error_json(range_of(s.x, "Totl"), 11, "identificatore non dichiarato");
  expected["relatedInformation"] = json::array(
      {{{"location", {{"uri", s.uri("A.TME")}, {"range", range_of(s.a, "\"X.TMC\"")}}},
        {"message", "included here"}}});
  EXPECT_EQ(s.errors_of_x_alone(), json::array({expected}));
}

// With the program open as well, both analyses find the error: it shows once.
TEST(Includer, TheSameErrorFromTheProgramOpenTooShowsOnce) {
  Folder s;
  s.open("A.TME", s.a);
  s.analyse();
  json errors = s.errors_of_x_alone();
  ASSERT_EQ(errors.size(), 1u) << errors.dump();
  EXPECT_EQ(errors[0]["range"], range_of(s.x, "Totl"));
}

// Mending the included file mends what the open program's analysis says of
// it too: the program is analysed again, and no error of its older run stays.
TEST(Includer, AChangeOfTheIncludedFileAnalysesTheOpenProgramAgain) {
  Folder s;
  s.open("A.TME", s.a);
  s.analyse();
  s.errors_of_x_alone();
  json fix = {{"range", range_of(s.x, "Totl")}, {"text", "Total"}};
  s.send(json{{"jsonrpc", "2.0"},
              {"method", "textDocument/didChange"},
              {"params", {{"textDocument", {{"uri", s.uri("X.TMC")}, {"version", 2}}}, {"contentChanges", {fix}}}}});
  std::map<std::string, json> published = s.analyse();
  ASSERT_TRUE(published.count(s.uri("X.TMC")));
  EXPECT_EQ(published[s.uri("X.TMC")]["diagnostics"], json::array());
  ASSERT_TRUE(published.count(s.uri("A.TME")));  // A.TME's own analysis ran again
  EXPECT_EQ(published[s.uri("A.TME")]["diagnostics"], json::array());
}

TEST(Includer, ANameTheProgramDeclaresIsHoveredAndFoundThere) {
  Folder s;
  s.errors_of_x_alone();
  json hover = s.ask(2, "textDocument/hover", s.at_x("Total"))["result"];
  ASSERT_FALSE(hover.is_null());
  EXPECT_EQ(hover["contents"]["value"], json("Total: variable in Main \u2192 A0\n\ndeclared at A.TME:3"));
  json definition = s.ask(3, "textDocument/definition", s.at_x("Total"))["result"];
  EXPECT_EQ(definition, json({{"uri", s.uri("A.TME")}, {"range", range_of(s.a, "Total")}}));
  json references = s.ask(4, "textDocument/references",
                          {{"textDocument", {{"uri", s.uri("X.TMC")}}},
                           {"position", place_of(s.x, "Total")},
                           {"context", {{"includeDeclaration", true}}}})["result"];
  EXPECT_EQ(references.size(), 5u) << references.dump();  // 3 in A.TME, 2 in X.TMC
}

// No program of the folder includes it: read alone, #ENDINCLUDE without
// #INCLUDE ends the run, as before.
TEST(Includer, WithoutAnIncluderTheFileIsReadAlone) {
  Folder s;
  s.write("A.TME", lsp_test::with(kIncluder, "#INCLUDE \"X.TMC\"\n", ""));
  json errors = s.errors_of_x_alone();
  ASSERT_EQ(errors.size(), 1u) << errors.dump();
  EXPECT_EQ(errors[0]["code"], 29);
  EXPECT_EQ(errors[0]["range"]["start"], place_of(s.x, "ENDINCLUDE"));
  EXPECT_TRUE(s.ask(2, "textDocument/hover", s.at_x("Total"))["result"].is_null());
}

struct IncluderCase {
  const char* what;
  const char* a_on_disk;  // empty: no A.TME
  const char* a_open;     // null: A.TME not open
  const char* b_on_disk;
  const char* expected;  // the includer's name, or "" for none
};

class IncluderLookup : public ::testing::TestWithParam<IncluderCase> {};

TEST_P(IncluderLookup, FindsTheFirstProgramThatIncludesTheFile) {
  const IncluderCase& c = GetParam();
  ExampleSession s;
  s.write("X.TMC", kIncluded);
  if (*c.a_on_disk) s.write("A.TME", c.a_on_disk);
  s.write("B.TME", c.b_on_disk);
  lsp::DocumentStore open;
  if (c.a_open) open.open(s.uri("A.TME"), 1, c.a_open);
  std::optional<lsp::Includer> found = lsp::includer_of((s.dir / "X.TMC").string(), open);
  EXPECT_EQ(found ? found->path : "", *c.expected ? (s.dir / c.expected).string() : "");
  if (found && c.a_open && std::string(c.expected) == "A.TME") {
    EXPECT_EQ(found->text, c.a_open);
  }
}

constexpr const char* kIncludesX = "#CODE\n#INCLUDE \"X.TMC\"\n#END\n";
constexpr const char* kIncludesLower = "#CODE\n  #  INCLUDE \"x.tmc\"\n#END\n";
constexpr const char* kIncludesNothing = "#CODE\nPRINT 1\n#END\n";
constexpr const char* kIncludesOther = "#CODE\n#INCLUDE \"Y.TMC\"\n' #INCLUDE \"X.TMC\"\n#END\n";

const IncluderLookup::ParamType kIncluderIncluderLookupCases[] = {
    IncluderCase{"first_in_name_order", kIncludesX, nullptr, kIncludesX, "A.TME"},
    IncluderCase{"a_later_one_when_the_first_does_not", kIncludesNothing, nullptr, kIncludesX,
                 "B.TME"},
    IncluderCase{"the_name_in_another_case", kIncludesNothing, nullptr, kIncludesLower, "B.TME"},
    IncluderCase{"another_file_or_a_comment_is_no_include", kIncludesOther, nullptr,
                 kIncludesNothing, ""},
    IncluderCase{"the_open_buffer_before_the_disk", kIncludesNothing, kIncludesX,
                 kIncludesNothing, "A.TME"},
    IncluderCase{"the_open_buffer_no_longer_including", kIncludesX, kIncludesNothing,
                 kIncludesX, "B.TME"},
    IncluderCase{"an_unsaved_program", "", kIncludesX, kIncludesNothing, "A.TME"}
};
INSTANTIATE_TEST_SUITE_P(
    Includer, IncluderLookup, ::testing::ValuesIn(kIncluderIncluderLookupCases),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Includer, OnlyAnIncludedFileHasOne) {
  ExampleSession s;
  lsp::DocumentStore open;
  EXPECT_FALSE(lsp::includer_of((s.dir / "PUMP.TME").string(), open));
  EXPECT_EQ(lsp::includer_of((s.dir / "DISPLAY.TMC").string(), open)->path, (s.dir / "PUMP.TME").string());
}

}  // namespace
}  // namespace includer_test
