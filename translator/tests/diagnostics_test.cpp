/*
 * Checks what an error leaves on the screen, in the listing and in the error count, and the table
 * of message texts behind it. A scene object puts one source line into a translator with a fake
 * console; the tests take tokens from it, raise an error by number and compare both outputs
 * literally. The screen names the source file and its line, while the listing names the program
 * line and ends its lines with CR LF. The listing must be opened before the error and read back
 * after the last one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "diagnostics.h"
#include "expected_messages.h"
#include "lexer.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;
using kaldo_test::TempDir;

// A state record in the middle of a line, with a listing in a temporary folder.
struct DiagnosticScene {
  // The order matters: t is built on screen, so screen must be declared before it.
  TempDir dir;
  FakeConsole screen;
  Translator t{screen};
  DiagnosticScene() {
    t.file_in = "PROG.TME";
    t.file_included = "PROG.TME";
  }
  void with_listing() {
    // Both are set together: the switch that asks for a listing and the stream that receives it.
    t.list = 1;
    t.lst_fp = OutStream::create((dir.path / "PROG.TXT").string(), true);
  }
  std::string listing() {
    // Letting go of the stream first puts what was written into the file before it is read. After
    // this the scene has no listing stream, so raise no further error that needs one.
    t.lst_fp.reset();
    return dir.read("PROG.TXT");
  }
  // Puts line text in place with the cursor after the token that ends at `after`.
  void at(const std::string& text, int source_line, int16_t line_c) {
    t.inp_fp = InStream::from_bytes(text);
    // The two counters are set after the line is read, so the values asked for stand whatever
    // reading did to them. No token is taken here; the test does that with nxt_tok.
    get_line(t);
    t.source_line = static_cast<int16_t>(source_line);
    t.line_c = line_c;
  }
};

TEST(Diagnostics, UndeclaredNameOnScreenAndInListing) {
  DiagnosticScene s;
  s.with_listing();
  s.at("PRINT ZZ\n", 12, 130);
  // The first call takes PRINT, the second ZZ, so the token shown after the arrow is ZZ with
  // nothing left behind it.
  nxt_tok(s.t);
  nxt_tok(s.t);
  error(s.t, 11);
  EXPECT_EQ(s.screen.out,
            "\nPROG.TME 12: PRINT ZZ\n"
            "-> ZZ \n"
            "Errore: identificatore non dichiarato\n"
            "\n");
  EXPECT_EQ(s.listing(),
            "\r\nlinea 130: PRINT ZZ\r\n"
            ">> ZZ \r\n"
            "Errore: identificatore non dichiarato\r\n"
            "\r\n");
  EXPECT_EQ(s.t.err_count, 1);
}

TEST(Diagnostics, LowNumbersShowOnlyTheMessageOnScreen) {
  DiagnosticScene s;
  s.with_listing();
  error(s.t, 7);  // as while the keyword table is loaded: line is still "\n\n\n\n"
  EXPECT_EQ(s.screen.out, "nel file delle parole chiave\n\n");
  // The listing has its heading even here: 10 is the starting program line, and each of the four
  // newlines comes out as CR LF, once in the line and once after the empty token.
  EXPECT_EQ(s.listing(),
            "\r\nlinea 10: \r\n\r\n\r\n\r\n"
            ">>  \r\n\r\n\r\n\r\n"
            "Errore: nel file delle parole chiave\r\n\r\n");
}

TEST(Diagnostics, JoinedLineIsShownWhole) {
  DiagnosticScene s;
  s.at("PRINT A;\n& ZZ\n", 4, 50);
  nxt_tok(s.t);
  error(s.t, 11);
  EXPECT_EQ(s.screen.out.substr(0, 30), "\nPROG.TME 4: PRINT A; ZZ\n-> PR");
}

TEST(Diagnostics, WithoutListingNothingIsWrittenThere) {
  DiagnosticScene s;
  s.at("x\n", 1, 10);
  error(s.t, 14);
  // The same error at the same place counts again; repeats are not merged.
  error(s.t, 14);
  EXPECT_EQ(s.t.err_count, 2);
  EXPECT_FALSE(s.dir.exists("PROG.TXT"));
}

TEST(Diagnostics, EveryErrorHasItsExpectedText) {
  for (const kaldo_test::ExpectedMessage& m : kaldo_test::kExpectedMessages)
    EXPECT_STREQ(error_message(m.number), m.text) << "error " << m.number;
}

TEST(Diagnostics, NumbersWithoutATextShareOneThatIsSet) {
  // 0 has no text of its own, so its answer serves as the shared one. The loop also asks for -1
  // and for numbers up to 60, so numbers off both ends of the table must give that text too.
  const std::string unknown = error_message(0);
  EXPECT_GT(unknown.size(), 5u);
  for (int n = -1; n <= 60; ++n) {
    bool pinned = std::any_of(std::begin(kaldo_test::kExpectedMessages),
                              std::end(kaldo_test::kExpectedMessages),
                              [n](const kaldo_test::ExpectedMessage& m) { return m.number == n; });
    if (!pinned) {
      EXPECT_EQ(error_message(n), unknown) << "error " << n;
    }
  }
}

// The helpers that read errors back from a screen rely on this.
TEST(Diagnostics, NoMessageEndsAnother) {
  for (const auto& a : kaldo_test::kExpectedMessages)
    for (const auto& b : kaldo_test::kExpectedMessages) {
      std::string long_text = b.text, short_text = a.text;
      // Equal texts are passed over, and so is a longer a: the unsigned subtraction below would
      // wrap.
      if (short_text == long_text || short_text.size() > long_text.size()) continue;
      EXPECT_NE(long_text.substr(long_text.size() - short_text.size()), short_text)
          << "error " << a.number << " ends error " << b.number;
    }
}

// Every source error shows where it was met, on the screen and in the
// listing; a failed write names its file instead.
TEST(Diagnostics, OwnChecksShowTheHeadingTheFailedWriteItsFile) {
  for (int16_t n : {34, 35, 36, 37, 38, 39}) {
    DiagnosticScene s;
    s.with_listing();
    s.at("PRINT ZZ\n", 12, 130);
    error(s.t, n);
    // The token is taken from the translator because none was read from this line; the heading
    // must show whatever it holds.
    std::string heading = "\nPROG.TME 12: PRINT ZZ\n-> " + std::string(s.t.token.view()) + " ";
    EXPECT_EQ(s.screen.out.rfind(heading, 0), 0u) << n << s.screen.out;
    EXPECT_EQ(s.listing().rfind("\r\nlinea 130: PRINT ZZ\r\n>> ", 0), 0u) << n;
  }
  DiagnosticScene s;
  s.with_listing();
  s.at("PRINT ZZ\n", 12, 130);
  // The third argument is put after the message and a colon. There is no line heading on either
  // output, and the screen lacks the word "Errore", but the error is counted.
  error(s.t, kErrWriteFailed, "PROG.TMA: No space left on device");
  EXPECT_EQ(s.screen.out, "errore di scrittura del file di uscita: PROG.TMA: No space left on device\n\n");
  EXPECT_EQ(s.listing(),
            "\r\nErrore: errore di scrittura del file di uscita: PROG.TMA: No space left on device\r\n\r\n");
  EXPECT_EQ(s.t.err_count, 1);
  EXPECT_FALSE(has_source_place(kErrWriteFailed));
  for (int16_t n : {1, 2, 3, 7}) EXPECT_FALSE(has_source_place(n)) << n;
  for (int16_t n : {11, 33, 34, 39}) EXPECT_TRUE(has_source_place(n)) << n;
}

TEST(Diagnostics, AbortPromptsWaitsAndEndsWithCodeOne) {
  DiagnosticScene s;
  try {
    abort_compile(s.t);
    // Reached only if nothing was thrown; FAIL records it and leaves the test.
    FAIL();
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_EQ(s.screen.out, "Errori - premere un tasto per proseguire\n");
  EXPECT_EQ(s.screen.keys, 1);
}

}  // namespace
