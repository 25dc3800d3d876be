/*
 * Checks the reader that cuts a byte stream into messages framed by Content-Length, and the
 * function that writes such a frame. Most tests go through read_all, which feeds the bytes in
 * pieces and empties the reader after each. The tests of limits and waiting drive a MessageReader
 * by hand, because they look at what next() gives between two feeds. A refused header comes out as
 * a Frame of its own, with bad_header set and the reason in text, in sequence with the good
 * bodies, so comparing the list checks the order too.
 */
#include "framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace framing_test {
namespace {

using lsp::Frame;
using lsp::MessageReader;

// Everything the reader gives for the bytes fed in pieces of chunk bytes;
// a bad header shows as "!" and its reason.
std::vector<std::string> read_all(std::string_view bytes, std::size_t chunk) {
  MessageReader reader;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    // One piece may complete several messages or none, so next() is called until it gives nothing
    // before more bytes are fed.
    reader.feed(bytes.substr(at, chunk));
    while (std::optional<Frame> f = reader.next()) out.push_back(f->bad_header ? "!" + f->text : f->text);
  }
  return out;
}

// A chunk longer than the input puts everything into a single feed.
std::vector<std::string> read_all(std::string_view bytes) { return read_all(bytes, bytes.size() + 1); }

const std::string kFirst = "Content-Length: 7\r\n\r\n{\"a\":1}";
const std::string kSecond = "Content-Length: 2\r\n\r\n[]";

TEST(Framing, ReadsOneMessage) { EXPECT_EQ(read_all(kFirst), std::vector<std::string>{"{\"a\":1}"}); }

TEST(Framing, ReadsSeveralMessagesOfOneRead) {
  EXPECT_EQ(read_all(kFirst + kSecond + kFirst),
            (std::vector<std::string>{"{\"a\":1}", "[]", "{\"a\":1}"}));
}

TEST(Framing, ReadsMessagesSplitAnywhere) {
  std::string both = kFirst + kSecond;
  // The two messages take 28 and 23 bytes, so chunks run from 1 to 50. Chunk 20, for one, cuts the
  // first header's blank line between its \r and \n.
  for (std::size_t chunk = 1; chunk < both.size(); ++chunk)
    EXPECT_EQ(read_all(both, chunk), (std::vector<std::string>{"{\"a\":1}", "[]"})) << "chunk " << chunk;
}

TEST(Framing, TakesContentTypeAnyCaseAndBareLineFeeds) {
  EXPECT_EQ(read_all("Content-Length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}"),
            std::vector<std::string>{"{}"});
  EXPECT_EQ(read_all("content-type: x\r\ncontent-length:  2 \r\n\r\n{}"), std::vector<std::string>{"{}"});
  EXPECT_EQ(read_all("Content-Length: 2\n\n{}"), std::vector<std::string>{"{}"});
  // A length of zero still gives a message, with an empty body; that differs from next() giving
  // nothing.
  EXPECT_EQ(read_all("Content-Length: 0\r\n\r\n"), std::vector<std::string>{""});
}

TEST(Framing, BodyIsTakenByLengthNotByContent) {
  // Header-like text and line ends inside a body belong to it.
  std::string body = "\r\n\r\nContent-Length: 3\r\n\r\n";
  // The body is 25 bytes long. A reader that looked for headers inside it would break it up and
  // lose its place before kSecond.
  EXPECT_EQ(read_all("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + kSecond),
            (std::vector<std::string>{body, "[]"}));
}

// Each bad header gives one fault, and the message after it is still read.
TEST(Framing, BadHeaderCostsOnlyItsMessage) {
  struct Case {
    std::string header;
    std::string reason;
  };
  // 67108865 is one past the largest body, and the long run of nines overflows 64 bits; both must
  // give the same reason as text that is no number. The JSON line has a colon, so it passes as a
  // header line and fails only for want of a length.
  const std::vector<Case> cases = {
      {"Content-Length 7\r\n\r\n", "header line without ':'"},
      {"Content-Length: seven\r\n\r\n", "Content-Length is no number up to 67108864"},
      {"Content-Length: -7\r\n\r\n", "Content-Length is no number up to 67108864"},
      {"Content-Length: 7x\r\n\r\n", "Content-Length is no number up to 67108864"},
      {"Content-Length: \r\n\r\n", "Content-Length is no number up to 67108864"},
      {"Content-Length: 99999999999999999999999\r\n\r\n", "Content-Length is no number up to 67108864"},
      {"Content-Length: 67108865\r\n\r\n", "Content-Length is no number up to 67108864"},
      {"Content-Type: text/plain\r\n\r\n", "no Content-Length header"},
      {"{\"jsonrpc\":\"2.0\"}\r\n\r\n", "no Content-Length header"},
      {std::string(5000, 'x'), "header longer than 4096 bytes"},
      {"X-Long: " + std::string(5000, 'x') + "\r\n\r\n", "header longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    // The body after a bad header is skipped up to the next message.
    std::string bytes = c.header + "{\"skipped\":1}" + kFirst;
    std::vector<std::string> expected = {"!" + c.reason, "{\"a\":1}"};
    EXPECT_EQ(read_all(bytes), expected) << c.header.substr(0, 40);
    // In pieces of 3 bytes the next Content-Length arrives split, so the search for it after a
    // fault has to work across feeds.
    EXPECT_EQ(read_all(bytes, 3), expected) << c.header.substr(0, 40);
  }
}

TEST(Framing, LargestBodyIsAwaitedNotRefused) {
  MessageReader reader;
  reader.feed("Content-Length: 67108864\r\n\r\n{");
  EXPECT_FALSE(reader.next().has_value());
  // One body byte came with the header, so these make up exactly the limit.
  reader.feed(std::string(lsp::kMaxBodyBytes - 1, ' '));
  std::optional<Frame> f = reader.next();
  ASSERT_TRUE(f.has_value());
  EXPECT_FALSE(f->bad_header);
  EXPECT_EQ(f->text.size(), lsp::kMaxBodyBytes);
}

// A header that never ends is refused once it is too long, not awaited.
TEST(Framing, EndlessHeaderIsRefusedAtItsLimit) {
  MessageReader reader;
  // Exactly the limit with no line end still waits; one more byte makes it a fault.
  reader.feed(std::string(lsp::kMaxHeaderBytes, 'x'));
  EXPECT_FALSE(reader.next().has_value());
  reader.feed("x");
  std::optional<Frame> f = reader.next();
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(f->bad_header);
  // The rest of the endless header is dropped without a second fault: the very next frame is the
  // good message.
  reader.feed(std::string(100000, 'y') + "Content-Length: 2\r\n\r\n{}");
  EXPECT_EQ(reader.next()->text, "{}");
}

TEST(Framing, IncompleteMessageWaits) {
  MessageReader reader;
  // The header line is complete but the blank line that ends the header is not there yet.
  reader.feed("Content-Length: 10\r\n");
  EXPECT_FALSE(reader.next().has_value());
  reader.feed("\r\n12345");
  EXPECT_FALSE(reader.next().has_value());
  reader.feed("67890");
  EXPECT_EQ(reader.next()->text, "1234567890");
  EXPECT_FALSE(reader.next().has_value());
}

TEST(Framing, FramesAMessageForTheClient) {
  EXPECT_EQ(lsp::frame("{}"), "Content-Length: 2\r\n\r\n{}");
  EXPECT_EQ(lsp::frame(""), "Content-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace framing_test
