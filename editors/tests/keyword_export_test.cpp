// The keyword lists written for the editors, from a table in memory and
// from keyword files run through tremic-keywords.
#include "keyword_export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using kaldo_test::TempDir;
using Words = std::vector<std::string>;

// Fills from index 1, where usable_keywords starts reading. The entries behind the last id stay
// empty and end the list, and ids must be shorter than the table because nothing checks the index.
KeywordTable table_of(const Words& ids) {
  KeywordTable table{};
  for (std::size_t i = 0; i < ids.size(); ++i) table[i + 1].id = ids[i];
  return table;
}

TEST(UsableKeywords, KeepsIdentifierShapedKeywordsOnceInTableOrder) {
  // print and LEFT repeat earlier words in another case, LEFT$ and MID. hold characters other than
  // letters and digits, and 2X starts with a digit.
  KeywordTable table = table_of({"PRINT", "Left", "print", "LEFT$", "2X", "X2", "MID.", "LEFT"});
  EXPECT_EQ(usable_keywords(table), (Words{"PRINT", "Left", "X2"}));
}

TEST(UsableKeywords, StopsAtTheFirstEmptyEntry) {
  KeywordTable table = table_of({"GOTO", "", "GOSUB"});
  EXPECT_EQ(usable_keywords(table), (Words{"GOTO"}));
}

TEST(VimKeywordSyntax, DeclaresEveryKeywordOnLinesOfAtMost78Characters) {
  Words words;
  // Five words fill a line: 25 + 5 * 9 = 70, and a sixth would make 79. The 40 words therefore
  // spread over eight lines and exercise the wrapping.
  for (int i = 0; i < 40; ++i) words.push_back("KEYWORD" + std::to_string(i));
  std::string text = vim_keyword_syntax(words);
  std::string joined;
  std::size_t start = 0;
  // Only text closed by a line end is seen here, so words on an unclosed last line would be
  // missing from joined.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 78u) << line;
    // The match includes the space after the lead, but the cut at 25 keeps it. Each word thus
    // brings its own leading space, and joined shows any word lost, repeated or moved at a line
    // break.
    if (line.rfind("syn keyword tremicKeyword ", 0) == 0) joined += line.substr(25);
  }
  std::string expected;
  for (const std::string& w : words) expected += " " + w;
  EXPECT_EQ(joined, expected);
}

TEST(VimKeywordSyntax, AnEmptyListDeclaresNothing) {
  EXPECT_EQ(vim_keyword_syntax({}).find("syn keyword"), std::string::npos);
}

TEST(TextMateKeywordGrammar, MatchesTheKeywordsAsWholeWordsInAnyCase) {
  std::string text = textmate_keyword_grammar({"PRINT", "Left"});
  EXPECT_NE(text.find("\"scopeName\": \"source.tremic.keywords\""), std::string::npos);
  EXPECT_NE(text.find("\"name\": \"keyword.other.tremic\""), std::string::npos);
  EXPECT_NE(text.find("\"match\": \"(?i)(?<![A-Za-z0-9])(?:PRINT|Left)(?![A-Za-z0-9])\""),
            std::string::npos);
}

TEST(TextMateKeywordGrammar, AnEmptyListHasNoPattern) {
  EXPECT_NE(textmate_keyword_grammar({}).find("\"patterns\": [\n  ]"), std::string::npos);
}

// The code is the exit status, or -1 when the command did not exit normally; output is what came
// on standard output.
struct ToolRun {
  int code;
  std::string output;
  std::string errors;  // standard error
};

// Standard error goes to tk.err in the folder.
ToolRun run_tool(const TempDir& dir, const std::string& args) {
  // The tool starts after the cd, so relative names in args and tk.err itself resolve in the
  // test's folder. args is left unquoted for the shell to split into words.
  std::string cmd = "cd '" + dir.path.string() + "' && '" TREMIC_KEYWORDS_BIN "' " + args + " 2>tk.err";
  ToolRun r{-1, {}, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  // The pipe has been read to its end by now. pclose waits for the command to finish, so tk.err is
  // complete when it is read below.
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.errors = dir.read("tk.err");
  return r;
}

TEST(TremicKeywords, ReadsAUsersOwnTableIntoTheNamedFile) {
  TempDir dir;
  dir.write("MINE.OVL", "; my table\nSHOUT 1 200\nwhisper 2 HFE 1 two bytes\n");
  ToolRun r = run_tool(dir, "vim -o mine.vim MINE.OVL");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "");
  // The line end right after whisper shows that neither the comment line nor the words after the
  // numbers became keywords, and that lower case is kept.
  EXPECT_NE(dir.read("mine.vim").find("syn keyword tremicKeyword SHOUT whisper\n"), std::string::npos);
}

TEST(TremicKeywords, ReadsKaldoOvlOfTheCurrentFolderByDefault) {
  TempDir dir;
  dir.add_keywords();
  // With no file name given, the default in Options applies, looked up in the folder that run_tool
  // changes to.
  ToolRun r = run_tool(dir, "textmate");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("(?:PRINT|INPUT|GOTO|"), std::string::npos);
}

TEST(TremicKeywords, WritesNothingForATableWithFaults) {
  TempDir dir;
  dir.write("BAD.OVL", "PRINT 3 128\n");
  EXPECT_EQ(run_tool(dir, "vim -o out.vim BAD.OVL").code, 1);
  EXPECT_FALSE(dir.exists("out.vim"));
  // NONE.OVL is never written, so this takes the other way to exit code 1: run gives up before
  // loading anything.
  EXPECT_EQ(run_tool(dir, "vim -o out.vim NONE.OVL").code, 1);
  EXPECT_FALSE(dir.exists("out.vim"));
}

TEST(TremicKeywords, WarnsOfACutTableAndRefusesAnEmptyOne) {
  TempDir dir;
  // The missing line end after 20 is deliberate: the last keyword must still be loaded, and the
  // warning must not count as an error.
  dir.write("CUT.OVL", "SHOUT 1 200\nwhisper 1 20");
  ToolRun cut = run_tool(dir, "vim -o cut.vim CUT.OVL");
  EXPECT_EQ(cut.code, 0);
  // Comparing the whole text shows that the warning is the only diagnostic.
  EXPECT_EQ(cut.errors, "tremic-keywords: CUT.OVL: the last line has no line end; is the file cut?\n");
  EXPECT_NE(dir.read("cut.vim").find("syn keyword tremicKeyword SHOUT whisper\n"), std::string::npos);
  for (const char* empty : {"", "; only a comment\n"}) {
    dir.write("EMPTY.OVL", empty);
    ToolRun r = run_tool(dir, "vim -o empty.vim EMPTY.OVL");
    EXPECT_EQ(r.code, 1) << empty;
    EXPECT_NE(r.errors.find("tremic-keywords: EMPTY.OVL: no keyword loaded; the keyword table is empty\n"),
              std::string::npos) << r.errors;
    EXPECT_FALSE(dir.exists("empty.vim")) << empty;
  }
}

TEST(TremicKeywords, RefusesABadCommandLine) {
  TempDir dir;
  // In turn: no format, an unknown format, -o without a name, two keyword files, and an unknown
  // option. Code 2 keeps these apart from table faults, which give 1.
  for (const char* args : {"", "emacs", "vim -o", "vim A.OVL B.OVL", "vim -x"})
    EXPECT_EQ(run_tool(dir, args).code, 2) << args;
}

}  // namespace
