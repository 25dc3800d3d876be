// The lines and tokens of an editor's text as kaldo's get_line and lexer
// give them, placed in the text.
#include "source_scan.h"

#include <gtest/gtest.h>

namespace source_scan_test {
namespace {

using lsp::SourceLine;

// Each line as "kind first-last: token@begin-end ...", '!' before a
// trailing comment's offset.
std::string shown(std::string_view text) {
  std::string out;
  for (const SourceLine& l : lsp::scan_source(text)) {
    out += "PCB"[l.kind];
    out += std::to_string(l.line) + "-" + std::to_string(l.last_line) + ":";
    for (const lsp::SourceToken& t : l.tokens)
      out += " " + t.text + "@" + std::to_string(t.begin) + "-" + std::to_string(t.end);
    if (l.comment != std::string::npos) out += " !" + std::to_string(l.comment);
    out += "\n";
  }
  return out;
}

struct Case {
  const char* name;
  std::string text;
  std::string lines;
};

TEST(SourceScan, LinesAndTokensAsKaldoReadsThem) {
  using namespace std::string_literals;
  const Case cases[] = {
      {"CommentBlankAndProgram", "' c\n\nA = _1 ' n\n", "C0-0:\nB1-1:\nP2-2: A@5-6 =@7-8 NUM@9-11 !12\n"},
      {"IndentedCommentReachesTheLexer", "  ' c\n", "P0-0: !2\n"},
      {"ContinuationJoined", "PRINT A;\n& B\n", "P0-1: PRINT@0-5 A@6-7 ;@7-8 B@11-12\n"},
      // Joined with nothing between: one identifier across the join.
      {"OnlyOneContinuation", "X\n&Y\n&Z\n", "P0-1: XY@0-4\nP2-2: &@5-6 Z@6-7\n"},
      {"NoContinuationAfterAComment", "' c\n&Y\n", "C0-0:\nP1-1: &@4-5 Y@5-6\n"},
      {"CrLfIsOneLineEnd", "#IF X\r\n#ENDIF\r\n", "P0-0: #@0-1 IF@1-3 X@4-5\nP1-1: #@7-8 ENDIF@8-13\n"},
      {"DirectiveWordsAndLabel", "#->L1 declvar END\n", "P0-0: #@0-1 ->@1-3 L1@3-5 declvar@6-13 END@14-17\n"},
      {"StringsAndAnUnterminatedOne", "P \"a\" \"b\n", "P0-0: P@0-1 \"a\"@2-5 \"b@6-8\n"},
      {"EndOfFileByte", "A\n\x1a" "B\n", "P0-0: A@0-1\n"},
      {"NulIsACharacter", "A\0B\n"s, "P0-0: A@0-1 "s + std::string(1, '\0') + "@1-2 B@2-3\n"},
      {"LongLineCut", std::string(600, 'x') + "\n", "P0-0: " + std::string(29, 'x') + "@0-510\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(c.text), c.lines);
  }
}

}  // namespace
}  // namespace source_scan_test
