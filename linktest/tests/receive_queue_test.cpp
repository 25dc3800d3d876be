// Characters as a driver hands them over with bad ones marked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/receive_queue.h"

namespace {

// Received characters written as text: a character with a line error as "!c".
std::string drain(ReceiveQueue& q) {
  std::string out;
  while (!q.empty()) {
    const ReceivedChar c = q.pop();
    if (c.line_error) out += '!';
    out += static_cast<char>(c.value);
  }
  return out;
}

struct DecodeCase {
  const char* name;
  std::vector<std::string> reads;  // raw bytes, as they came in successive reads
  std::string decoded;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class ReceiveQueueTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ReceiveQueueTest, Decodes) {
  ReceiveQueue q;
  // Each read goes in through its own feed call, so a mark cut between two reads tests what the
  // queue keeps from one call to the next.
  for (const std::string& raw : GetParam().reads)
    q.feed(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
  EXPECT_EQ(drain(q), GetParam().decoded);
}

// Inputs that hold a zero byte are built with an explicit length, since a plain literal would end
// there. FF 00 B comes out as B with its error flag set, FF FF as one FF, and FF before another
// character as data. After a final FF the meaning is still open, so "A\xFF" yields A alone.
const ReceiveQueueTest::ParamType kMarksReceiveQueueTestCases[] = {
    DecodeCase{"Plain", {"\x02" "1V"}, "\x02" "1V"},
    DecodeCase{"ParityError", {std::string("A\xFF\x00" "BC", 5)}, "A!BC"},
    DecodeCase{"Break", {std::string("\xFF\x00\x00", 3)}, std::string("!\0", 2)},
    DecodeCase{"DoubledFF", {"\xFF\xFF" "A"}, "\xFF" "A"},
    DecodeCase{"MarkSplitOverReads", {"\xFF", std::string("\x00", 1), "Z"}, "!Z"},
    DecodeCase{"LoneFFIsData", {"\xFF" "A"}, "\xFF" "A"},
    DecodeCase{"UnfinishedMarkIsHeld", {"A\xFF"}, "A"}
};
INSTANTIATE_TEST_SUITE_P(
    Marks, ReceiveQueueTest, ::testing::ValuesIn(kMarksReceiveQueueTestCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiveQueue, RoomIsNeverOverrun) {
  ReceiveQueue q;
  // The byte x is no part of a mark, so each one fed takes one place and room() of them fill the
  // queue exactly.
  const std::vector<std::uint8_t> ones(q.room(), 'x');
  q.feed(ones.data(), ones.size());
  EXPECT_EQ(q.room(), 0u);
  std::size_t count = 0;
  while (!q.empty()) {
    q.pop();
    ++count;
  }
  EXPECT_EQ(count, ReceiveQueue::capacity - 1);
}

}  // namespace
