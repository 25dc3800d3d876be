/*
 * Pins down the link's framing in both directions: replies built with their checksum, complete
 * requests taken apart, and a raw byte stream cut into events. A frame runs from STX (0x02) to ETX
 * (0x03), with two checksum digits before the ETX. The checksum is the XOR of the bytes from STX
 * up to those digits. RequestReader keeps unfinished bytes between calls to feed, so several tests
 * depend on what an earlier call left behind.
 */
#include "frame_codec.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using namespace std::string_literals;

// Worked examples of the link: the requests "V" and "Y" to terminal 1 and the
// acknowledgement it returns with tail byte '0'.
TEST(ReplyFrame, AcknowledgementFromTerminalOne) {
  EXPECT_EQ(build_reply('1', "\x06", '0'), "\x02\x31\x06\x30\x35\x30\x03"s);
}

TEST(ReplyFrame, DataAndTailAreBothCovered) {
  // 0x02 ^ '1' ^ 0x11 ^ '0' ^ '0' = 0x22.
  EXPECT_EQ(build_reply('1', "\x11"s + "0", '0'), "\x02\x31\x11\x30\x30\x32\x32\x03"s);
}

// Each half of the checksum is added to 0x30, low half first. For 0x6A that gives 0x3A, ':', then
// 0x36, '6'; values above 9 thus become the characters from ':' to '?' rather than letters.
TEST(ChecksumDigits, LowDigitFirstWithoutHexLetters) {
  EXPECT_EQ(checksum_digits(0x65), "56");
  EXPECT_EQ(checksum_digits(0x6A), ":6");
  EXPECT_EQ(checksum_digits(0x7F), "?7");
  EXPECT_EQ(checksum_digits(0x00), "00");
}

struct ParseCase {
  const char* name;
  std::string bytes;
  bool well_formed;
  // Separate from well_formed: a frame with wrong digits still parses and yields its address and
  // payload.
  bool checksum_ok;
  std::string payload;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseRequest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseRequest, TakesTheFrameApart) {
  const ParseCase& c = GetParam();
  const Request request = parse_request(c.bytes);
  EXPECT_EQ(request.well_formed, c.well_formed);
  // The remaining fields are checked only for well-formed frames; the malformed rows just fill
  // them with placeholders.
  if (!c.well_formed) return;
  EXPECT_EQ(request.address, '1');
  EXPECT_EQ(request.payload, c.payload);
  EXPECT_EQ(request.checksum_ok, c.checksum_ok);
}

// For "V" the checksum is 0x02 ^ 0x31 ^ 0x56 = 0x65, sent as "56"; for "Y" it is 0x6A, sent as
// ":6". The wrong-digit rows alter one digit at a time, and the swapped row proves that the order
// counts.
const ParseRequest::ParamType kFramesParseRequestCases[] = {
    ParseCase{"status", "\x02\x31\x56\x35\x36\x03"s, true, true, "V"},
    ParseCase{"clock_commit", "\x02\x31\x59\x3A\x36\x03"s, true, true, "Y"},
    ParseCase{"low_digit_wrong", "\x02\x31\x56\x34\x36\x03"s, true, false, "V"},
    ParseCase{"high_digit_wrong", "\x02\x31\x56\x35\x37\x03"s, true, false, "V"},
    ParseCase{"digits_swapped", "\x02\x31\x56\x36\x35\x03"s, true, false, "V"},
    // cs = 0x02 ^ '1' ^ 'X' (0x6B) ^ the ten digits (0x0B) = 0x60: digits '0' '6'
    ParseCase{"clock_text", "\x02\x31X0112310193\x30\x36\x03"s, true, true, "X0112310193"},
    ParseCase{"no_payload", "\x02\x31\x33\x30\x03"s, false, false, ""},
    ParseCase{"no_etx", "\x02\x31\x56\x35\x36\x36"s, false, false, ""}
};
INSTANTIATE_TEST_SUITE_P(
    Frames, ParseRequest, ::testing::ValuesIn(kFramesParseRequestCases),
    [](const auto& info) { return std::string(info.param.name); });

// Reduces events to their kinds, so a test can assert number and order at once before indexing
// into them.
std::vector<LineEvent::Kind> kinds(const std::vector<LineEvent>& events) {
  std::vector<LineEvent::Kind> out;
  for (const auto& e : events) out.push_back(e.kind);
  return out;
}

using Kind = LineEvent::Kind;

TEST(RequestReader, NoiseBeforeTheStxIsReportedApart) {
  RequestReader reader;
  const auto events = reader.feed("~#\x02\x31\x56\x35\x36\x03"s);
  ASSERT_EQ(kinds(events), (std::vector{Kind::noise, Kind::frame}));
  EXPECT_EQ(events[0].bytes, "~#");
  EXPECT_EQ(events[1].request.payload, "V");
  EXPECT_TRUE(events[1].request.checksum_ok);
}

// An STX always opens a new frame, even inside an unfinished one. The bytes collected so far,
// first STX included, come out as noise.
TEST(RequestReader, SecondStxRestartsTheFrame) {
  RequestReader reader;
  const auto events = reader.feed("\x02\x31Q\x02\x31\x56\x35\x36\x03"s);
  ASSERT_EQ(kinds(events), (std::vector{Kind::noise, Kind::frame}));
  EXPECT_EQ(events[0].bytes, "\x02\x31Q"s);
  EXPECT_EQ(events[1].request.payload, "V");
}

// Nothing is reported until the ETX arrives; the event then carries the bytes of all three reads.
TEST(RequestReader, FrameSplitOverReads) {
  RequestReader reader;
  EXPECT_TRUE(reader.feed("\x02\x31"s).empty());
  EXPECT_TRUE(reader.feed("\x56\x35"s).empty());
  const auto events = reader.feed("\x36\x03"s);
  ASSERT_EQ(kinds(events), (std::vector{Kind::frame}));
  EXPECT_EQ(events[0].bytes, "\x02\x31\x56\x35\x36\x03"s);
}

TEST(RequestReader, TwoFramesInOneRead) {
  RequestReader reader;
  const auto events = reader.feed("\x02\x31\x56\x35\x36\x03\x02\x31\x59\x3A\x36\x03"s);
  ASSERT_EQ(kinds(events), (std::vector{Kind::frame, Kind::frame}));
  EXPECT_EQ(events[1].request.payload, "Y");
}

TEST(RequestReader, FrameWithoutEtxIsDroppedAtTheLimit) {
  RequestReader reader;
  // Two bytes longer than the limit: the first max_frame bytes come out as overlong, and the two
  // left over, having no STX, as noise.
  const std::string endless = "\x02\x31" + std::string(RequestReader::max_frame, 'P');
  const auto events = reader.feed(endless);
  ASSERT_EQ(kinds(events), (std::vector{Kind::overlong, Kind::noise}));
  EXPECT_EQ(events[0].bytes.size(), RequestReader::max_frame);
  // The reader is back to waiting for an STX.
  EXPECT_EQ(kinds(reader.feed("\x02\x31\x56\x35\x36\x03"s)), (std::vector{Kind::frame}));
}

}  // namespace
}  // namespace sim
