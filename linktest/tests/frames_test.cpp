// Request framing and reply collection, with the worked examples of the link
// protocol written out byte by byte.
#include <gtest/gtest.h>

#include <cstring>

#include "frames.h"
#include "link_state.h"
#include "port.h"
#include "tests/fake_line.h"
#include "tests/link_replies.h"
#include "trace.h"

namespace {

// After a failed transaction the line is given 20 ms (20 polls here) to fall quiet.
const std::string settle_polls(20, '3');

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_bind(line, clock);
  }

  // The terminal sends reply once the request's ETX has gone out.
  void reply_with(const std::string& reply) {
    line.on_request = [this, reply](const std::string&) { line.queue(reply); };
  }

  std::int16_t transact(const char* payload, std::int16_t limit = 2) {
    return link_transact(0, '1', payload, limit, data, 100, &tail);
  }

  FakeClock clock;
  FakeLine line{clock};
  char data[100] = "untouched";
  char tail = '-';
};

// The worked requests to terminal 1, each answered by the worked
// acknowledgement with tail byte '0'.
struct WorkedCase {
  const char* name;
  const char* payload;
  std::string sent;
};

void PrintTo(const WorkedCase& c, std::ostream* os) { *os << c.name; }

class WorkedExample : public FramesTest, public ::testing::WithParamInterface<WorkedCase> {};

TEST_P(WorkedExample, GoesOutAndComesBackAsWorkedOut) {
  reply_with(ack_reply_from_1);
  EXPECT_EQ(transact(GetParam().payload), 0);
  EXPECT_EQ(line.sent, GetParam().sent);
  EXPECT_STREQ(data, "\x06");
  EXPECT_EQ(tail, '0');
}

const WorkedExample::ParamType kFramesWorkedExampleCases[] = {
    WorkedCase{"RequestV", "V", std::string("\x02\x31\x56\x35\x36\x03")},
    WorkedCase{"RequestYHasColonAsLowDigit", "Y", std::string("\x02\x31\x59\x3A\x36\x03")}
};
INSTANTIATE_TEST_SUITE_P(
    Frames, WorkedExample, ::testing::ValuesIn(kFramesWorkedExampleCases),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
  const char* payload;
  std::int16_t limit;
  const char* sent;  // after STX and address
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << '"' << c.payload << "\" limit " << c.limit; }

class PayloadLimitTest : public FramesTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PayloadLimitTest, StopsAtTheLimitWithoutChecksumOrEtx) {
  const LimitCase c = GetParam();
  EXPECT_EQ(transact(c.payload, c.limit), -2);
  EXPECT_EQ(line.sent, std::string("\x02\x31") + c.sent);
  EXPECT_EQ(line.count('2'), 0);  // no reply is awaited
  EXPECT_STREQ(data, "untouched");
}

const PayloadLimitTest::ParamType kLimitsPayloadLimitTestCases[] = {
    LimitCase{"VV", 2, "VV"},   // as long as its limit
                             LimitCase{"VVVV", 2, "VV"},  // longer
                             LimitCase{"SAB", 3, "SAB"}, LimitCase{"V", 0, ""}
};
INSTANTIATE_TEST_SUITE_P(Limits, PayloadLimitTest, ::testing::ValuesIn(kLimitsPayloadLimitTestCases),
                         // "VVVV_limit_2"
                         [](const auto& info) {
                           return std::string(info.param.payload) + "_limit_" + std::to_string(info.param.limit);
                         });

TEST_F(FramesTest, PayloadJustUnderItsLimitGoesOutWhole) {
  reply_with(ack_reply_from_1);
  EXPECT_EQ(transact("SA", 3), 0);
  EXPECT_EQ(line.sent.substr(0, 4), "\x02\x31SA");
  EXPECT_EQ(line.sent.back(), '\x03');
}

TEST_F(FramesTest, PayloadLongerThanTheFrameBufferIsRefusedAtItsEnd) {
  const std::string huge(150, 'P');
  EXPECT_EQ(transact(huge.c_str(), 200), -2);
  EXPECT_EQ(line.sent, "\x02\x31" + std::string(100, 'P'));
}

TEST_F(FramesTest, SendFailureEndsTheTransaction) {
  line.transmitter_ready = false;
  EXPECT_EQ(transact("V"), -1);
  EXPECT_EQ(line.sent, "");
  line.transmitter_ready = true;
  line.send_status = 0xE0;
  EXPECT_EQ(transact("V"), -1);
  EXPECT_EQ(line.sent, "\x02");  // STX went out, then the BIOS reported a time-out
}

// Replies as recv_frame and link_transact judge them.
struct ReplyCase {
  const char* name;
  std::string reply;
  std::int16_t frame_result;
  std::int16_t transact_result;
  const char* data;  // on success
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTest : public FramesTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, RecvFrameResult) {
  const ReplyCase c = GetParam();
  line.queue(c.reply);
  char got[100] = "untouched";
  char got_tail = '-';
  EXPECT_EQ(recv_frame(0, '1', got, 100, &got_tail), c.frame_result);
  if (c.frame_result == 0) {
    EXPECT_STREQ(got, c.data);
  }
}

TEST_P(ReplyTest, LinkTransactResult) {
  const ReplyCase c = GetParam();
  reply_with(c.reply);
  EXPECT_EQ(transact("V"), c.transact_result);
  EXPECT_STREQ(data, c.transact_result == 0 ? c.data : "untouched");
  if (c.transact_result != 0) {
    EXPECT_EQ(tail, '-');
  }
}

const std::string from_2_with_own_checksum = reply_frame('2', "\x06");
// Address '2' but a checksum made with '1', the address the checksum covers.
const std::string from_2_with_matching_checksum = "\x02" "2" + reply_frame('1', "\x06").substr(2);

const ReplyTest::ParamType kRepliesReplyTestCases[] = {
    ReplyCase{"Acknowledgement", ack_reply_from_1, 0, 0, "\x06"},
    ReplyCase{"NoiseBeforeStx", "xy\x7f" + ack_reply_from_1, 0, 0, "\x06"},
    ReplyCase{"SecondStxRestarts", "\x02\x31\x41\x42" + ack_reply_from_1, 0, 0, "\x06"},
    ReplyCase{"FirstByteNotStx", "Z" + ack_reply_from_1.substr(1), 0, 0, "\x06"},
    ReplyCase{"EtxEarlyIsData", reply_frame('1', "\x03\x03" "AB"), 0, 0, "\x03\x03" "AB"},
    ReplyCase{"EtxAsSixthByte", std::string("\x02\x31\x06\x30\x35\x03", 6), -1, -3, ""},
    ReplyCase{"Nothing", "", -1, -3, ""},
    ReplyCase{"LongestAccepted", reply_frame('1', std::string(93, 'D')), 0, 0,
              "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD"},
    ReplyCase{"HundredBytesWithoutEtx", "\x02" + std::string(99, 'D') + "more", -5, -4, ""},
    ReplyCase{"HundredBytesEndingInEtx", reply_frame('1', std::string(94, 'D')), -5, -4, ""},
    ReplyCase{"ChecksumMismatch", std::string("\x02\x31\x06\x30\x36\x30\x03", 7), -3, -4, ""},
    ReplyCase{"OtherTerminalFailsOnChecksum", from_2_with_own_checksum, -3, -4, ""},
    ReplyCase{"OtherTerminalWithMatchingChecksum", from_2_with_matching_checksum, -4, -4,
              ""}
};
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest, ::testing::ValuesIn(kRepliesReplyTestCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramesTest, EtxAsSixthByteWaitsOutThePollBudget) {
  reply_with(std::string("\x02\x31\x06\x30\x35\x03", 6));
  EXPECT_EQ(transact("V"), -3);
  const std::size_t last_receive = line.functions.rfind('2');
  EXPECT_EQ(line.functions.substr(last_receive + 1), std::string(5000, '3') + settle_polls);
}

// A reply without ETX ends at its hundredth byte, also when the caller
// allows more: its data buffer holds 100 bytes.
class ReplyLimit : public FramesTest, public ::testing::WithParamInterface<std::int16_t> {};

TEST_P(ReplyLimit, StopsTheOverlongReplyAtTheHundredthByte) {
  line.queue("\x02" + std::string(150, 'D'));
  char got[100];
  char got_tail;
  EXPECT_EQ(recv_frame(0, '1', got, GetParam(), &got_tail), -5);
  EXPECT_EQ(line.incoming.size(), 51u);
}

const ReplyLimit::ParamType kLimitsReplyLimitCases[] = {
    100, 200
};
INSTANTIATE_TEST_SUITE_P(Limits, ReplyLimit, ::testing::ValuesIn(kLimitsReplyLimitCases),
                         [](const auto& info) { return "Limit" + std::to_string(info.param); });

TEST_F(FramesTest, LineErrorOnReceiveIsABadReply) {
  line.on_request = [this](const std::string&) {
    line.queue("\x02\x31");
    line.incoming.push_back({'\x06', 0x04, false, 0});
  };
  EXPECT_EQ(transact("V"), -4);
}

TEST_F(FramesTest, OverrunWhileWaitingIsNoReply) {
  line.on_request = [this](const std::string&) {
    line.queue("\x02\x31");
    line.incoming.push_back({'\x06', 0, true, 0});
  };
  EXPECT_EQ(transact("V"), -3);
}

// Within a reply, on a device whose status call clears the overrun it shows.
TEST_F(FramesTest, OverrunShownOnceWithinAReplyIsNoReply) {
  line.overrun_clears_on_status = true;
  line.on_request = [this](const std::string&) {
    line.queue("\x02\x31");
    line.incoming.push_back({'\x06', 0, true, 3});
    line.queue("\x30" "50\x03");
  };
  EXPECT_EQ(transact("V"), -3);
  EXPECT_EQ(line.overruns_shown, 1);
}

TEST_F(FramesTest, FirstReplyByteIsAwaited300ms) {
  EXPECT_EQ(transact("V"), -3);
  const std::size_t after_etx = line.functions.rfind('1') + 1;
  // One poll finds the transmitter ready, then 300 polls of 1 ms each.
  EXPECT_EQ(line.functions.substr(after_etx), std::string(301, '3') + settle_polls);
}

TEST_F(FramesTest, TransmitterWaitGivesUpAfter5000PollsAndTheReplyIsStillTaken) {
  line.on_request = [this](const std::string&) {
    line.transmitter_ready = false;
    line.queue(ack_reply_from_1, 5000);
  };
  EXPECT_EQ(transact("V"), 0);
  const std::size_t after_etx = line.functions.rfind('1') + 1;
  EXPECT_EQ(line.functions.substr(after_etx, 5001), std::string(5001, '3'));
  EXPECT_EQ(line.functions[after_etx + 5001], '2');  // first reply byte, awaited by time
}

TEST_F(FramesTest, LateBytesAreDroppedBeforeTheRequestGoesOut) {
  line.queue(reply_frame('1', "stale"));  // the answer to an earlier request, come too late
  reply_with(ack_reply_from_1);
  EXPECT_EQ(transact("V"), 0);
  EXPECT_STREQ(data, "\x06");
  EXPECT_EQ(line.functions.find('2'), 1u);  // received and dropped before the first send
  EXPECT_LT(line.functions.find('2'), line.functions.find('1'));
}

TEST_F(FramesTest, LateReplyMarksTheLineAsAnsweringLate) {
  line.queue(reply_frame('1', "stale"));
  reply_with(ack_reply_from_1);
  EXPECT_FALSE(link_state().late_replies_seen);
  EXPECT_EQ(transact("V"), 0);
  EXPECT_TRUE(link_state().late_replies_seen);
}

// The rest of a reply whose bytes stopped coming arrives after the time-out;
// it is dropped before the next request, which gets its own answer.
TEST_F(FramesTest, RestOfABrokenReplyIsDroppedAfterTheFailure) {
  line.on_request = [this](const std::string&) {
    line.queue("\x02\x31");
    line.queue("\x40\x40\x40\x40" "0" "05\x03", 5010);  // after the 5000-poll budget
    line.on_request = [this](const std::string&) { line.queue(reply_frame('1', "\x06")); };
  };
  EXPECT_EQ(transact("V"), -3);
  EXPECT_TRUE(line.incoming.empty());
  EXPECT_EQ(transact("V"), 0);
  EXPECT_STREQ(data, "\x06");
}

TEST_F(FramesTest, ChecksumStopsAtANulInTheReply) {
  // Data "A\0B", tail '0': the checksum covers only 02 31 41 = 0x72, digits '2' '7'.
  line.queue(std::string("\x02\x31" "A\0B" "\x30" "27\x03", 9));
  char got[100];
  char got_tail;
  EXPECT_EQ(recv_frame(0, '1', got, 100, &got_tail), 0);
  EXPECT_STREQ(got, "A");
  EXPECT_EQ(got_tail, '0');
}

}  // namespace
