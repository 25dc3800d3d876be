// The notes kaldo prints after an error (--diagnostics=gnu's "note:"
// lines): related to the error they follow, and a hint of their own at
// their place.
#include <gtest/gtest.h>

#include "example_fixture.h"

namespace notes_test {
namespace {

using lsp_test::ExampleSession;
using lsp_test::json;
using lsp_test::place_of;
using lsp_test::with;

struct NoteCase {
  const char* what;
  const char* file;  // the file changed; the error and its note are in it
  const char* from;
  const char* to;
  int code;  // of the error; 0: the irregular end, which has none
  const char* error_at;  // the error's range: its last occurrence, or the end of the file when empty
  const char* note_at;   // the note's range: its last occurrence
  std::size_t width;     // of both ranges, from their start; 0: the whole text given
  const char* note;
};

class Notes : public ::testing::TestWithParam<NoteCase> {};

json range_at(const std::string& text, const std::string& what, std::size_t width) {
  std::size_t at = text.rfind(what);
  if (at == std::string::npos) throw std::runtime_error("not in the text: " + what);
  std::size_t line = std::count(text.begin(), text.begin() + at, '\n');
  std::size_t column = at - (text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1);
  return {{"start", {{"line", line}, {"character", column}}},
          {"end", {{"line", line}, {"character", column + (width ? width : what.size())}}}};
}

json end_of(const std::string& text) {
  json at = {{"line", std::count(text.begin(), text.end(), '\n')}, {"character", 0}};
  return {{"start", at}, {"end", at}};
}

TEST_P(Notes, AreRelatedToTheirErrorAndHintsOfTheirOwn) {
  const NoteCase& c = GetParam();
  ExampleSession s;
  std::string text = with(s.text(c.file), c.from, c.to);
  s.write(c.file, text);
  s.open("PUMP.TME", s.text("PUMP.TME"));
  json errors = s.analyse()[s.uri(c.file)]["diagnostics"];
  json error_range = *c.error_at ? range_at(text, c.error_at, c.width) : end_of(text);
  auto error = std::find_if(errors.begin(), errors.end(), [&](const json& d) { return d["range"] == error_range; });
  ASSERT_NE(error, errors.end()) << errors.dump();
  EXPECT_EQ(error->value("code", 0), c.code);
  json note_range = range_at(text, c.note_at, c.width);
  json related = {{"location", {{"uri", s.uri(c.file)}, {"range", note_range}}}, {"message", c.note}};
  ASSERT_TRUE(error->contains("relatedInformation")) << error->dump();
  EXPECT_EQ((*error)["relatedInformation"].back(), related);
  ASSERT_NE(error + 1, errors.end());
  EXPECT_EQ(*(error + 1), json({{"range", note_range}, {"severity", 4}, {"source", "kaldo"}, {"message", c.note}}));
}

const Notes::ParamType kDiagnosticsNotesCases[] = {
    NoteCase{"a_keyword_spelled_as_a_directive", "PUMP.TME", "If Result = LinkOk Then GOTO CardAccepted",
             "IF Result = LinkOk Then GOTO CardAccepted", 12, "IF Result", "IF Result", 2,
             "IF is a directive name; the keyword is written If"},
    NoteCase{"the_program_without_its_end", "PUMP.TME", "End\n#END\n", "End\n", 0, "", "End", 0,
             "no #END ends the program; it is the source's last line"},
    NoteCase{"an_included_file_without_its_end", "DISPLAY.TMC", "#ENDPROC\n#ENDINCLUDE\n", "#ENDPROC\n", 0, "",
             "#ENDPROC", 0,
             "no #ENDINCLUDE ends this included file; it is the included file's last line, not a line of "
             "the main file"}
};
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, Notes, ::testing::ValuesIn(kDiagnosticsNotesCases),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace notes_test
