/*
 * Fixes the exact wording of the log lines for received and sent frames. Received bytes pass
 * through a real RequestReader first, so the descriptions are tested on the events it produces;
 * sent frames are described from a hand-made Transmission.
 */
#include "frame_log.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using namespace std::string_literals;

// Control characters appear by name and bytes above 0x7F as two hex digits, both in angle
// brackets; printable characters stay as they are.
TEST(Quoted, ControlCharactersByName) {
  EXPECT_EQ(quoted("\x11" "0"), "\"<DC1>0\"");
  EXPECT_EQ(quoted("\x06"), "\"<ACK>\"");
  EXPECT_EQ(quoted("a\x7F\xA5"), "\"a<DEL><A5>\"");
  EXPECT_EQ(quoted(""), "\"\"");
}

// Returns the last event of a fresh reader, so the bytes must produce at least one: a frame closed
// by ETX, or noise. An unfinished frame would leave the list empty.
LineEvent received(std::string bytes) {
  RequestReader reader;
  return reader.feed(bytes).back();
}

struct ReceivedCase {
  const char* name;
  std::string bytes;
  std::string line;
};

void PrintTo(const ReceivedCase& c, std::ostream* os) { *os << c.name; }

class DescribeReceived : public testing::TestWithParam<ReceivedCase> {};

TEST_P(DescribeReceived, HexThenDecoded) {
  // The '1' is the terminal's own address, which makes a frame for '2' one to ignore.
  EXPECT_EQ(describe_received(received(GetParam().bytes), '1'), GetParam().line);
}

const DescribeReceived::ParamType kLogDescribeReceivedCases[] = {
    ReceivedCase{"good", "\x02\x31\x56\x35\x36\x03"s,
                 "rx 02 31 56 35 36 03  addr '1' payload \"V\" checksum ok"},
    ReceivedCase{"bad_checksum", "\x02\x31\x56\x34\x36\x03"s,
                 "rx 02 31 56 34 36 03  addr '1' payload \"V\" checksum digits \"46\", "
                 "expected \"56\": ignored"},
    // 0x02 ^ '2' ^ 'V' = 0x66.
    ReceivedCase{"other_terminal", "\x02\x32\x56\x36\x36\x03"s,
                 "rx 02 32 56 36 36 03  addr '2' payload \"V\": not for this terminal, "
                 "ignored"},
    ReceivedCase{"malformed", "\x02\x31\x03"s, "rx 02 31 03: malformed frame, ignored"},
    ReceivedCase{"noise", "~#"s, "rx 7E 23  noise outside a frame"}
};
INSTANTIATE_TEST_SUITE_P(
    Log, DescribeReceived, ::testing::ValuesIn(kLogDescribeReceivedCases),
    [](const auto& info) { return std::string(info.param.name); });

// The hex part shows the altered bytes, with '4' where the right checksum has '5', while the fault
// note at the end explains the difference.
TEST(DescribeSent, DecodedWithTheFaults) {
  Transmission sent{"\x02\x31\x06\x30\x34\x30\x03"s, 0, 0, "bad checksum"};
  EXPECT_EQ(describe_sent(sent, '1', "\x06", '0'),
            "tx 02 31 06 30 34 30 03  addr '1' data \"<ACK>\" tail '0' [fault: bad checksum]");
}

}  // namespace
}  // namespace sim
