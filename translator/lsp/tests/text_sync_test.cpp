// Documents kept in step with the editor, and their analysis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session.h"

namespace text_sync_test {
namespace {

using lsp_test::json;
using lsp_test::note;
using lsp_test::request;
using lsp_test::Session;

constexpr const char* kUri = "file:///home/u/prog/HELLO.TME";

// The text must be well-formed UTF-8, since serializing the message throws otherwise. Latin-1
// bytes have to go through utf8_from_latin1 first.
json open_note(std::string_view text, int version = 1, const char* uri = kUri) {
  return note("textDocument/didOpen",
              {{"textDocument", {{"uri", uri}, {"languageId", "tremic"}, {"version", version}, {"text", text}}}});
}

// Lines and characters count from 0 and the end is exclusive. The parameters are signed so that a
// test can send negative positions.
json range(int l0, int c0, int l1, int c1) {
  return {{"start", {{"line", l0}, {"character", c0}}}, {"end", {{"line", l1}, {"character", c1}}}};
}

// The changes go into the message unchecked, so that a test can also send something that is not an
// array of edits.
json change_note(json changes, int version, const char* uri = kUri) {
  return note("textDocument/didChange",
              {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", std::move(changes)}});
}

json edit(json r, std::string_view text) { return {{"range", std::move(r)}, {"text", text}}; }

// A session with UTF-16 columns (or UTF-8 ones) and one document open.
Session& opened(Session& s, std::string_view text, bool utf8 = false) {
  // Without an offered encoding the columns count UTF-16 units. start() also takes the reply to
  // initialize, so a later take() holds only what came after. The session is filled in place
  // because its server's callback points back to it.
  s.start(utf8 ? json::parse(R"({"general":{"positionEncodings":["utf-8"]}})") : json::object());
  s.send(open_note(text));
  return s;
}

// The document's Latin-1 bytes. The marker for a missing document keeps it apart from one that is
// open and empty.
std::string stored(const Session& s, const char* uri = kUri) {
  const lsp::Document* doc = s.server.documents().find(uri);
  return doc ? doc->text() : "<not open>";
}

TEST(TextSync, OpenStoresLatin1AndIsAnalysedWhenIdle) {
  Session s;
  opened(s, "10 PRINT \"caf\xC3\xA9\"\r\n");
  EXPECT_EQ(stored(s), "10 PRINT \"caf\xE9\"\r\n");
  // Receiving a document only stores it; the analysis waits for idle().
  EXPECT_TRUE(s.analyzer.calls.empty());
  s.server.idle();
  ASSERT_EQ(s.analyzer.calls.size(), 1u);
  EXPECT_EQ(s.analyzer.calls[0].text, "10 PRINT \"caf\xE9\"\r\n");
  // An empty list of diagnostics is published too, with the version that was analysed.
  EXPECT_EQ(s.take(), std::vector<json>{json::parse(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics",
    "params":{"uri":"file:///home/u/prog/HELLO.TME","version":1,"diagnostics":[]}})")});
  s.server.idle();  // nothing changed since
  EXPECT_EQ(s.analyzer.calls.size(), 1u);
  EXPECT_EQ(s.server.documents().find(kUri)->path(), "/home/u/prog/HELLO.TME");
}

// Each edit's range refers to the text the edit before it left. For "abc", replacing the first
// character gives "Xbc", the insertion at column 3 gives "XbcY", and the last one starts from
// there.
TEST(TextSync, ChangesAreAppliedInOrder) {
  struct Case {
    const char* what;
    std::string text;
    json changes;
    std::string expected;
    bool utf8 = false;
  };
  // Positions outside the text are moved to the nearest valid place: column 10 of "ab" is the end
  // of that line, before its LF, and negative numbers count as 0. A range given backwards, 3 to 1
  // in "abcd", removes the same "bc" as 1 to 3.
  const std::vector<Case> cases = {
      {"insert at the start", "A=1\n", {edit(range(0, 0, 0, 0), "10 ")}, "10 A=1\n"},
      {"append at the end", "A=1\n", {edit(range(1, 0, 1, 0), "B=2")}, "A=1\nB=2"},
      {"replace within a line", "A=1\r\nB=2\r\n", {edit(range(1, 2, 1, 3), "42")}, "A=1\r\nB=42\r\n"},
      {"delete across CR LF", "A=1\r\nB=2\r\nC=3\r\n", {edit(range(0, 3, 2, 0), "")}, "A=1C=3\r\n"},
      {"join lines of LF", "A\nB\n", {edit(range(0, 1, 1, 0), "")}, "AB\n"},
      {"several in one message", "abc\n",
       {edit(range(0, 0, 0, 1), "X"), edit(range(0, 3, 0, 3), "Y"), edit(range(1, 0, 1, 0), "Z")},
       "XbcY\nZ"},
      {"whole text", "old\n", {{{"text", "new\r\n"}}}, "new\r\n"},
      {"whole text then a range", "old\n", {{{"text", "new"}}, edit(range(0, 3, 0, 3), "er")}, "newer"},
      {"after a Latin-1 byte, UTF-16", "caf\xC3\xA9=1\n", {edit(range(0, 4, 0, 5), "\xC3\xA8")}, "caf\xE9\xE8" "1\n"},
      {"after a Latin-1 byte, UTF-8", "caf\xC3\xA9=1\n", {edit(range(0, 5, 0, 6), "\xC3\xA8")}, "caf\xE9\xE8" "1\n", true},
      {"after a surrogate pair, UTF-16", "\xF0\x9F\x98\x80" "ab", {edit(range(0, 3, 0, 4), "X")}, "??aX"},
      {"after a surrogate pair, UTF-8", "\xF0\x9F\x98\x80" "ab", {edit(range(0, 5, 0, 6), "X")}, "????aX", true},
      {"a character beyond Latin-1 typed", "ab", {edit(range(0, 1, 0, 1), "\xE2\x82\xAC")}, "a?b"},
      {"end before start", "abcd", {edit(range(0, 3, 0, 1), "")}, "ad"},
      {"beyond the line", "ab\ncd\n", {edit(range(0, 10, 1, 1), "")}, "abd\n"},
      {"beyond the document", "ab", {edit(range(5, 0, 9, 9), "!")}, "ab!"},
      {"negative numbers", "ab", {edit(range(-1, -5, 0, 1), "")}, "b"},
      {"a lone CR ends a line", "a\rb", {edit(range(1, 0, 1, 1), "c")}, "a\rc"},
  };
  for (const Case& c : cases) {
    Session s;
    opened(s, c.text, c.utf8);
    s.send(change_note(c.changes, 2));
    EXPECT_EQ(stored(s), c.expected) << c.what;
    // A change alone sends nothing; diagnostics wait for the next idle().
    EXPECT_TRUE(s.take().empty()) << c.what;
  }
}

// A message is applied whole or not at all. The first two cases begin with a valid edit that must
// not remain once the second turns out malformed, and the version must stay at 1 as well.
TEST(TextSync, MalformedChangeLeavesTheDocumentAsItWas) {
  for (json changes : {json::parse(R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"text":"X"},{"range":{}}])"),
                       json::parse(R"([{"text":"X"},{"range":{"start":{"line":"0","character":0},"end":{"line":0,"character":1}},"text":""}])"),
                       json::parse(R"({"text":"X"})"), json::parse(R"([{"text":5}])"), json::parse("null")}) {
    Session s;
    opened(s, "abc");
    s.send(change_note(changes, 2));
    EXPECT_EQ(stored(s), "abc") << changes;
    EXPECT_EQ(s.server.documents().find(kUri)->version(), 1) << changes;
    // The change is a notification, so even a malformed one gets no error reply.
    EXPECT_TRUE(s.take().empty());
  }
}

// A burst of changes read before the input is idle costs one analysis, of
// the latest version.
TEST(TextSync, BurstOfChangesIsAnalysedOnceOnTheLatestVersion) {
  Session s;
  s.start();
  // All five messages arrive in one piece, so the server has to split them by their frames. Each
  // edit replaces the same digit, taking "A=1" step by step to "A=5".
  std::string burst = lsp::frame(open_note("A=1\n").dump());
  for (int v = 2; v <= 5; ++v)
    burst += lsp::frame(change_note({edit(range(0, 2, 0, 3), std::to_string(v))}, v).dump());
  s.feed(burst);
  s.server.idle();
  ASSERT_EQ(s.analyzer.calls.size(), 1u);
  EXPECT_EQ(s.analyzer.calls[0].version, 5);
  EXPECT_EQ(s.analyzer.calls[0].text, "A=5\n");
  std::vector<json> sent = s.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"]["version"], 5);
  // A change after the analysis makes the document due again.
  s.send(change_note({edit(range(0, 2, 0, 3), "9")}, 6));
  s.server.idle();
  ASSERT_EQ(s.analyzer.calls.size(), 2u);
  EXPECT_EQ(s.analyzer.calls[1].version, 6);
  EXPECT_EQ(s.take()[0]["params"]["version"], 6);
}

TEST(TextSync, EachDocumentHasItsOwnVersion) {
  Session s;
  s.start();
  s.send(open_note("A", 3, "file:///a.TME"));
  s.send(open_note("B", 8, "file:///b.TMC"));
  s.send(change_note({{{"text", "AA"}}}, 4, "file:///a.TME"));
  // Both documents wait for the same idle(), and each gets its own diagnostics with its own
  // version: 4 after the change to the first, 8 as opened for the second.
  s.server.idle();
  std::vector<json> sent = s.take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["params"]["uri"], "file:///a.TME");
  EXPECT_EQ(sent[0]["params"]["version"], 4);
  EXPECT_EQ(sent[1]["params"]["uri"], "file:///b.TMC");
  EXPECT_EQ(sent[1]["params"]["version"], 8);
}

TEST(TextSync, SaveAnalysesAgainAndCloseClears) {
  Session s;
  opened(s, "A=1\n");
  s.server.idle();
  s.take();
  // A save without text still makes the document due for analysis, though nothing in it changed.
  s.send(note("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}}));
  s.server.idle();
  EXPECT_EQ(s.analyzer.calls.size(), 2u);
  // When the client sends the saved text along, that text replaces the stored one.
  s.send(note("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}, {"text", "B=\xC3\xA9"}}));
  EXPECT_EQ(stored(s), "B=\xE9");
  s.take();
  // A change not yet analysed when the document closes is dropped.
  s.send(change_note({{{"text", "C"}}}, 2));
  s.send(note("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}}));
  // Closing publishes an empty list at once, without waiting for idle() and without a version, so
  // that the client drops the old diagnostics.
  EXPECT_EQ(s.take(), std::vector<json>{json::parse(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics",
    "params":{"uri":"file:///home/u/prog/HELLO.TME","diagnostics":[]}})")});
  s.server.idle();
  // Neither the second save nor the change had been analysed, and closing cancels both: the count
  // stays at the two earlier runs.
  EXPECT_EQ(s.analyzer.calls.size(), 2u);
  EXPECT_EQ(stored(s), "<not open>");
  EXPECT_TRUE(s.take().empty());
}

// Notifications for a URI never opened are dropped; a request is answered
// with an error.
TEST(TextSync, UriNeverOpened) {
  Session s;
  opened(s, "A=1\n");
  // A request made up for this test, to reach server.document() through the normal dispatch. It
  // returns the stored text as UTF-8, since the reply is JSON.
  s.server.dispatcher().on_request("test/text", [&s](const json& params) {
    return lsp::utf8_from_latin1(s.server.document(params).text());
  });
  const json other = {{"uri", "file:///nowhere.TME"}, {"version", 2}};
  s.send(note("textDocument/didChange", {{"textDocument", other}, {"contentChanges", {{{"text", "X"}}}}}));
  s.send(note("textDocument/didSave", {{"textDocument", other}}));
  s.send(note("textDocument/didClose", {{"textDocument", other}}));
  s.send(request(4, "test/text", {{"textDocument", other}}));
  s.send(request(5, "test/text", {{"textDocument", {{"uri", kUri}}}}));
  s.server.idle();
  std::vector<json> sent = s.take();
  // Two replies and the diagnostics of the open document; the three notifications for the other
  // URI leave no message.
  ASSERT_EQ(sent.size(), 3u);
  // -32602 is JSON-RPC's code for invalid parameters.
  EXPECT_EQ(sent[0], json::parse(R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,
    "message":"document not open: file:///nowhere.TME"}})"));
  EXPECT_EQ(sent[1], json::parse(R"({"jsonrpc":"2.0","id":5,"result":"A=1\n"})"));
  EXPECT_EQ(sent[2]["params"]["uri"], kUri);
  EXPECT_EQ(s.analyzer.calls.size(), 1u);
}

TEST(TextSync, OpenAgainReplacesTheDocument) {
  Session s;
  opened(s, "old");
  s.send(open_note("new", 7));
  // A second didOpen without a didClose between them takes over both the text and the version.
  EXPECT_EQ(stored(s), "new");
  EXPECT_EQ(s.server.documents().find(kUri)->version(), 7);
}

// The analysis's byte offsets and Latin-1 message, in the client's terms.
TEST(TextSync, DiagnosticsAreConvertedAtTheBorder) {
  for (bool utf8 : {false, true}) {
    Session s;
    opened(s, "A\xC3\xA9=1\r\n\xC3\xA0" "B=2\r\n", utf8);  // "Aé=1", "àB=2"
    s.analyzer.answer = {{7, 8, 1, 11, "Variabile non dichiarata: \xE0", {}}, {2, 999, 2, 12, "", {}}};
    s.server.idle();
    std::vector<json> sent = s.take();
    ASSERT_EQ(sent.size(), 1u);
    int wide = utf8 ? 2 : 1;  // units of é and à
    const json& d = sent[0]["params"]["diagnostics"];
    // B comes after one à, so it starts at column 1 in UTF-16 and column 2 in UTF-8.
    EXPECT_EQ(d[0], (json{{"range", {{"start", {{"line", 1}, {"character", wide}}}, {"end", {{"line", 1}, {"character", wide + 1}}}}},
                         {"severity", 1}, {"code", 11}, {"source", "kaldo"},
                         {"message", "Variabile non dichiarata: \xC3\xA0"}}));
    EXPECT_EQ(d[1]["range"], (json{{"start", {{"line", 0}, {"character", 1 + wide}}},
                                   {"end", {{"line", 2}, {"character", 0}}}}));
    EXPECT_EQ(d[1]["severity"], 2);
  }
}

// A megabyte of every byte value, NUL, CR and those above 0x7F among them.
TEST(TextSync, MegabyteDocumentOfEveryByte) {
  std::string bytes;
  // As 7 and 256 share no factor, every run of 256 bytes holds each value once. The 4096 runs give
  // 8192 separate line ends, since the byte after a CR is never LF here.
  for (std::size_t i = 0; bytes.size() < (1u << 20); ++i) bytes += static_cast<char>(i * 7 % 256);
  Session s;
  opened(s, lsp::utf8_from_latin1(bytes));
  ASSERT_EQ(stored(s), bytes);
  const lsp::Document& doc = *s.server.documents().find(kUri);
  std::size_t lines = doc.lines().line_count();
  EXPECT_GT(lines, 8000u);
  // An edit on the last line, one beyond the document, and diagnostics at
  // both ends.
  s.send(change_note({edit(range(static_cast<int>(lines - 1), 0, static_cast<int>(lines - 1), 0), "\xC3\xBF"),
                      edit(range(static_cast<int>(lines + 5), 3, static_cast<int>(lines + 9), 0), std::string(1, '\0'))},
                     2));
  // The later of the last LF and the last CR, as either one ends a line. The byte after it is
  // where the first edit went in.
  std::size_t last = bytes.rfind('\n') > bytes.rfind('\r') ? bytes.rfind('\n') : bytes.rfind('\r');
  std::string expected = bytes;
  expected.insert(last + 1, "\xFF");
  expected += '\0';
  ASSERT_EQ(stored(s), expected);
  // The second diagnostic starts at the very end of the text and reaches beyond it.
  s.analyzer.answer = {{0, 1, 1, 1, "\x80\xFF", {}}, {expected.size(), expected.size() + 5, 1, 2, "\0", {}}};
  s.server.idle();
  std::vector<json> sent = s.take();
  ASSERT_EQ(sent.size(), 1u);
  // The inserted bytes are no line ends, so the line count taken before the edit still holds.
  EXPECT_EQ(sent[0]["params"]["diagnostics"][1]["range"]["end"]["line"], lines - 1);
  EXPECT_EQ(sent[0]["params"]["diagnostics"][0]["message"], "\xC2\x80\xC3\xBF");
  EXPECT_TRUE(json::accept(lsp::serialize(sent[0])));
}

}  // namespace
}  // namespace text_sync_test
