// Names on the lines a false #IF left out: pass 1 never read them, yet
// references, highlights and rename find them, as the scope the line
// stands in resolves them.
#include <gtest/gtest.h>

#include "example_fixture.h"

namespace skipped_names_test {
namespace {

using lsp_test::ExampleSession;
using lsp_test::json;
using lsp_test::place_of;

// Debug is 0: both #IF blocks are left out. Tally's own Count shadows
// Main's; the #PROC in the second block opens no scope.
constexpr const char* kShadow =
    "' SHADOW.TME\n"                     // 0
    "#DECLCONST\n"                       // 1
    "Debug = _0\n"                       // 2
    "#END\n"                             // 3
    "#DECLVAR\n"                         // 4
    "Count, Total\n"                     // 5
    "#END\n"                             // 6
    "#CODE\n"                            // 7
    "Count = _1 : Total = _2\n"          // 8
    "#IF Debug\n"                        // 9
    "PRINT Count; Total ' Count here\n"  // 10
    "PRINT \"Count\"; Countdown\n"       // 11
    "#ENDIF\n"                           // 12
    "#PROC Tally\n"                      // 13
    "#DECLVAR\n"                         // 14
    "Count\n"                            // 15
    "#END\n"                             // 16
    "Count = Total\n"                    // 17
    "#IF Debug\n"                        // 18
    "PRINT Count; Total\n"               // 19
    "#ENDIF\n"                           // 20
    "RETURN\n"                           // 21
    "#ENDPROC\n"                         // 22
    "#IF Debug\n"                        // 23
    "#PROC Hidden\n"                     // 24
    "PRINT Count\n"                      // 25
    "#ENDIF\n"                           // 26
    "PRINT Count\n"                      // 27
    "#END\n";                            // 28

// The range of word standing alone on 0-based line of text (its n-th there).
json word_on(const std::string& text, std::size_t line, const std::string& word, int n = 0) {
  // The line must exist in the text: each step moves just past the next LF.
  std::size_t start = 0;
  for (std::size_t l = 0; l < line; ++l) start = text.find('\n', start) + 1;
  std::string l = text.substr(start, text.find('\n', start) - start);
  std::size_t at = std::string::npos;
  // Each round looks for one more match, starting one character after the last, so n = 0 stops at
  // the first.
  for (int i = 0; i <= n; ++i) {
    at = l.find(word, at == std::string::npos ? 0 : at + 1);
    // A match followed by a letter or digit is passed over: "Count" does not match at the start of
    // "Countdown". Only the character after the match is tested.
    while (at != std::string::npos && at + word.size() < l.size() && std::isalnum(static_cast<unsigned char>(l[at + word.size()])))
      at = l.find(word, at + 1);
  }
  // A wrong line or word in a test's expectations stops that test here, before a range is built
  // from npos.
  if (at == std::string::npos) throw std::runtime_error("not on the line: " + word);
  return {{"start", {{"line", line}, {"character", at}}}, {"end", {{"line", line}, {"character", at + word.size()}}}};
}

// Puts arrays in a common order so that tests do not depend on the order of a reply. The order is
// that of the serialized text, not of line numbers, so both sides of a comparison must pass
// through here. Duplicates stay, so a place reported twice still fails.
json sorted(json a) {
  std::sort(a.begin(), a.end(), [](const json& x, const json& y) { return x.dump() < y.dump(); });
  return a;
}

// A session with one program written to disk, opened with the same text and analysed once by the
// constructor. The queries below therefore run on an analysed document, and errors holds the
// diagnostics of that run.
struct Shown : ExampleSession {
  std::string name, text;
  Shown(std::string file, std::string body) : name(std::move(file)), text(std::move(body)) {
    write(name, text);
    open(name, text);
    errors = analyse()[uri(name)]["diagnostics"];
  }
  json errors;
  // The document and position parameters of a request, with the cursor on the first character of
  // the range.
  json at(const json& range) const {
    return {{"textDocument", {{"uri", uri(name)}}}, {"position", range["start"]}};
  }
  json references(const json& range) {
    json params = at(range);
    // With the declaration included, the expected list has to hold it along with the uses.
    params["context"] = {{"includeDeclaration", true}};
    return ask(5, "textDocument/references", params)["result"];
  }
  // Turns bare ranges into the locations a references reply holds, already sorted. The reply from
  // references() is not, so the caller sorts it.
  json located(const std::vector<json>& ranges) const {
    json out = json::array();
    for (const json& r : ranges) out.push_back({{"uri", uri(name)}, {"range", r}});
    return sorted(out);
  }
};

// A declaration and the places that must resolve to it. Lines count from 0, as in the numbers
// beside kShadow.
struct ScopeCase {
  const char* what;
  std::size_t line;  // of the declaration
  const char* word;
  std::vector<std::pair<std::size_t, int>> uses;  // lines, and the word's index on the line
};

class SkippedLineNames : public ::testing::TestWithParam<ScopeCase> {};

// Asks from the declaration and expects exactly the declaration and its listed uses, so a name
// taken from the wrong scope fails as surely as one left out.
TEST_P(SkippedLineNames, AreFoundInTheScopeTheLineStandsIn) {
  const ScopeCase& c = GetParam();
  Shown s("SHADOW.TME", kShadow);
  ASSERT_EQ(s.errors, json::array());
  std::vector<json> expected{word_on(s.text, c.line, c.word)};
  for (auto [line, n] : c.uses) expected.push_back(word_on(s.text, line, c.word, n));
  EXPECT_EQ(sorted(s.references(expected[0])), s.located(expected));
}

const SkippedLineNames::ParamType kReferencesSkippedLineNamesCases[] = {
    // Not the comment's Count on line 10, nor the string's or Countdown on 11.
    ScopeCase{"main_count", 5, "Count", {{8, 0}, {10, 0}, {25, 0}, {27, 0}}},
    ScopeCase{"the_procedure_own_count", 15, "Count", {{17, 0}, {19, 0}}},
    ScopeCase{"main_total_seen_in_the_procedure", 5, "Total", {{8, 0}, {10, 0}, {17, 0}, {19, 0}}}
};
// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    References, SkippedLineNames, ::testing::ValuesIn(kReferencesSkippedLineNamesCases),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SkippedLineNames, AreHighlighted) {
  Shown s("SHADOW.TME", kShadow);
  // Asked on Tally's own Count, so Main's Count must not show up in the reply.
  json got = s.ask(6, "textDocument/documentHighlight", s.at(word_on(s.text, 15, "Count")))["result"];
  EXPECT_EQ(sorted(got), sorted(json::array({{{"range", word_on(s.text, 15, "Count")}, {"kind", 3}},
                                             {{"range", word_on(s.text, 17, "Count")}, {"kind", 1}},
                                             {{"range", word_on(s.text, 19, "Count")}, {"kind", 1}}})));
}

// Renaming Amount in the example also changes the #IF WithDebug line.
TEST(SkippedLineNames, RenameChangesTheLineAFalseIfLeftOut) {
  ExampleSession s;
  std::string main = s.text("PUMP.TME");
  s.open("PUMP.TME", main);
  s.analyse();
  json params = {{"textDocument", {{"uri", s.uri("PUMP.TME")}}},
                 {"position", place_of(main, "Amount, Litres")},
                 {"newName", "Sum"}};
  // Only the edits for this document are compared.
  json edits = s.ask(7, "textDocument/rename", params)["result"]["changes"][s.uri("PUMP.TME")];
  std::vector<json> ranges;
  // Lines of PUMP.TME counted from 0, with one edit on each. Adding or removing a line above any
  // of them in the example means changing this list.
  for (std::size_t line : {49, 104, 173, 175, 176, 220}) ranges.push_back(word_on(main, line, "Amount"));
  json expected = json::array();
  for (const json& r : ranges) expected.push_back({{"range", r}, {"newText", "Sum"}});
  EXPECT_EQ(sorted(edits), sorted(expected));
}

}  // namespace
}  // namespace skipped_names_test
