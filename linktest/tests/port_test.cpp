// The port layer against a scripted interrupt 14h and a clock that moves one
// millisecond with every status call.
#include <gtest/gtest.h>

#include <string>

#include "link_state.h"
#include "port.h"
#include "tests/fake_line.h"

namespace {

// Binding starts a fresh link record for each test, but first_byte_pending is set separately and
// must be cleared here, or one test's setting would change how the next one waits. The clock is
// declared before the line, which is built from it.
class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_bind(line, clock);
    first_byte_pending = 0;
  }
  FakeClock clock;
  FakeLine line{clock};
};

// A result of -1 is a bad port, -2 a bad speed and 0 success. For a success, format is the byte
// expected in AL.
struct InitCase {
  std::int16_t port, speed, result;
  int format;  // -1: the BIOS is not called
};

// "Port1Speed3", "PortMinus1Speed3".
std::string init_case_name(const InitCase& c) {
  // GoogleTest allows just letters, digits and underscores in test names, so the sign is spelled
  // out.
  auto number = [](int n) { return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n); };
  return "Port" + number(c.port) + "Speed" + number(c.speed);
}

void PrintTo(const InitCase& c, std::ostream* os) { *os << init_case_name(c); }

class PortInitTest : public PortTest, public ::testing::WithParamInterface<InitCase> {};

// line.functions records the BIOS function numbers in call order, so an empty string proves that
// bad arguments were refused before any call. Ports count from 1 for the caller and from 0 in DX:
// port 2 goes out as 1.
TEST_P(PortInitTest, ChecksPortThenSpeedAndSendsTheFormatByte) {
  const InitCase c = GetParam();
  EXPECT_EQ(port_init(c.port, c.speed), c.result);
  if (c.format < 0) {
    EXPECT_EQ(line.functions, "");
    return;
  }
  ASSERT_EQ(line.functions, "0");
  EXPECT_EQ(line.inits[0].al, c.format);
  EXPECT_EQ(line.inits[0].dx, c.port - 1);
}

// Port 3 with speed 9 is wrong in both and must give -1, which shows that the port is tested
// first. Each speed step adds 0x20 to the format byte: 0x9A, 0xBA, 0xDA, 0xFA.
const PortInitTest::ParamType kRangesPortInitTestCases[] = {
    InitCase{0, 3, -1, -1}, InitCase{3, 9, -1, -1},
                         InitCase{-1, 3, -1, -1}, InitCase{1, 0, -2, -1},
                         InitCase{1, 5, -2, -1}, InitCase{2, -1, -2, -1},
                         InitCase{1, 1, 0, 0x9A}, InitCase{1, 2, 0, 0xBA},
                         InitCase{1, 3, 0, 0xDA}, InitCase{1, 4, 0, 0xFA},
                         InitCase{2, 3, 0, 0xDA}
};
INSTANTIATE_TEST_SUITE_P(Ranges, PortInitTest, ::testing::ValuesIn(kRangesPortInitTestCases),
                         [](const auto& info) { return init_case_name(info.param); });

// 0xFF sets every status bit, the error bits and the time-out bit included, and the result must
// still be 0.
TEST_F(PortTest, InitIgnoresTheReturnedLineStatus) {
  line.init_status = 0xFF;
  EXPECT_EQ(port_init(1, 3), 0);
}

TEST_F(PortTest, InitReportsADeviceThatCannotBeSetUp) {
  line.init_fails = true;
  EXPECT_EQ(port_init(1, 3), -3);
}

// "31" is one status call followed by one send, with no further status call after it.
TEST_F(PortTest, SendWaitsForTheTransmitterThenSends) {
  EXPECT_EQ(send_byte(1, 'V'), 0);
  EXPECT_EQ(line.functions, "31");
  EXPECT_EQ(line.sent, "V");
}

// Bit 0x80 in the returned status is the time-out. The byte has already been handed over, so -2
// does not mean that nothing was sent; -1 in the next test does.
TEST_F(PortTest, SendReportsTheBiosTimeOutAfterSending) {
  line.send_status = 0x80 | 0x60;
  EXPECT_EQ(send_byte(0, 'V'), -2);
  EXPECT_EQ(line.sent, "V");
}

TEST_F(PortTest, SendGivesUpAfter200msWithoutCallingFunction1) {
  line.transmitter_ready = false;
  EXPECT_EQ(send_byte(0, 'V'), -1);
  EXPECT_EQ(line.count('1'), 0);
  // Polls at 0..199 ms; at 200 ms the deadline equals the clock and has passed.
  EXPECT_EQ(line.count('3'), 200);
  EXPECT_EQ(clock.now, 200);
}

// Deadlines are absolute clock values: at 1000 ms, 200 ms gives 1200 and 60 s gives 61000. The 300
// s case goes past what 16 bits can hold, so the sum needs a wider type.
TEST_F(PortTest, DeadlineEqualToTheClockHasPassed) {
  clock.now = 1000;
  EXPECT_TRUE(deadline_passed(1000));
  EXPECT_TRUE(deadline_passed(999));
  EXPECT_FALSE(deadline_passed(1001));
  EXPECT_EQ(deadline_ms(200), 1200);
  EXPECT_EQ(deadline_s(60), 61000);
  EXPECT_EQ(deadline_s(300), 301000);
}

struct ReceiveCase {
  const char* name;
  bool first_byte;
  int idle_polls;  // before the byte is ready; -1: it never comes
  std::int16_t result;
  int status_calls;
};

void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.name; }

class ReceiveTest : public PortTest, public ::testing::WithParamInterface<ReceiveCase> {};

// first_byte_pending selects the regime: set, the wait lasts 300 ms; clear, it lasts 5000 status
// calls. Every outcome must leave the flag clear, and the caller's character may change only on
// success.
TEST_P(ReceiveTest, WaitsByTimeForTheFirstByteAndByPollsForTheOthers) {
  const ReceiveCase c = GetParam();
  if (c.idle_polls >= 0) line.queue("A", c.idle_polls);
  first_byte_pending = c.first_byte;
  char got = '-';
  EXPECT_EQ(recv_byte(0, &got), c.result);
  EXPECT_EQ(got, c.result == 0 ? 'A' : '-');
  EXPECT_EQ(line.count('3'), c.status_calls);
  EXPECT_EQ(line.count('2'), c.result == 0 ? 1 : 0);
  EXPECT_EQ(first_byte_pending, 0);
}

// One status call is one millisecond here. A byte after 299 idle polls shows on call 300; after
// 300 it would need call 301, but by then the deadline has passed. The counted regime has the same
// edge at 4999 and 5000.
const ReceiveTest::ParamType kRegimesReceiveTestCases[] = {
    ReceiveCase{"FirstByteAtOnce", true, 0, 0, 1},
    ReceiveCase{"FirstByteJustInTime", true, 299, 0, 300},
    ReceiveCase{"FirstByteTooLate", true, 300, -1, 300},
    ReceiveCase{"FirstByteNever", true, -1, -1, 300},
    ReceiveCase{"LaterByteAtOnce", false, 0, 0, 1},
    ReceiveCase{"LaterByteOnLastPoll", false, 4999, 0, 5000},
    ReceiveCase{"LaterByteTooLate", false, 5000, -1, 5000},
    ReceiveCase{"LaterByteNever", false, -1, -1, 5000}
};
INSTANTIATE_TEST_SUITE_P(
    Regimes, ReceiveTest, ::testing::ValuesIn(kRegimesReceiveTestCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortTest, CountedRegimeDoesNotLookAtTheClock) {
  // With the clock standing still, a wait that depended on time would never end.
  line.ms_per_status = 0;
  char got;
  EXPECT_EQ(recv_byte(0, &got), -1);
  EXPECT_EQ(line.count('3'), 5000);
}

// The byte is left in the queue because function 2 is not called, so the queue is emptied before
// the second regime is tried.
TEST_F(PortTest, OverrunIsTestedBeforeDataReadyInBothRegimes) {
  for (bool first : {true, false}) {
    line.incoming.push_back({'A', 0, true, 0});
    first_byte_pending = first;
    char got = '-';
    EXPECT_EQ(recv_byte(0, &got), -2);
    EXPECT_EQ(got, '-');
    EXPECT_EQ(line.count('2'), 0);
    line.incoming.clear();
  }
}

// A UART clears the overrun bit when its status is read: the one status call
// that shows it is the only word of it, in either regime, however many polls
// came before.
TEST_F(PortTest, OverrunShownByOneStatusCallOnlyIsReported) {
  line.overrun_clears_on_status = true;
  for (bool first : {true, false}) {
    for (int idle : {0, 7}) {
      line.functions.clear();
      line.overruns_shown = 0;
      line.incoming.push_back({'A', 0, true, idle});
      first_byte_pending = first;
      char got = '-';
      EXPECT_EQ(recv_byte(0, &got), -2) << (first ? "first" : "later") << " byte, " << idle;
      EXPECT_EQ(line.overruns_shown, 1);
      // With 7 idle polls the eighth status call shows the overrun, and nothing may follow it:
      // eight times function 3.
      EXPECT_EQ(line.functions, std::string(static_cast<std::size_t>(idle) + 1, '3'));
      EXPECT_EQ(got, '-');
      line.incoming.clear();
    }
  }
}

// 0x04 is the parity error bit of the line status. The byte has been fetched by then, yet it must
// not reach the caller.
TEST_F(PortTest, LineErrorOnReceiveStoresNothing) {
  line.incoming.push_back({'A', 0x04, false, 0});
  char got = '-';
  EXPECT_EQ(recv_byte(0, &got), -3);
  EXPECT_EQ(got, '-');
}

TEST_F(PortTest, FirstByteTimeOutClearsTheFlagSoTheNextWaitCountsPolls) {
  first_byte_pending = 1;
  char got;
  EXPECT_EQ(recv_byte(0, &got), -1);
  EXPECT_EQ(first_byte_pending, 0);
  line.functions.clear();
  EXPECT_EQ(recv_byte(0, &got), -1);
  EXPECT_EQ(line.count('3'), 5000);  // 5000 ms on this clock, far past 300 ms
}

// All ten characters of the text are read. The limit is 256 bytes a call, so 744 of the 1000 stay;
// without it, a line that keeps sending would hold the caller for ever.
TEST_F(PortTest, StaleInputIsDiscardedUpToALimit) {
  line.queue("late reply");
  discard_input(0);
  EXPECT_TRUE(line.incoming.empty());
  EXPECT_EQ(line.count('2'), 10);

  line.queue(std::string(1000, 'x'));  // a line that never stops talking
  discard_input(0);
  EXPECT_EQ(line.incoming.size(), 1000u - 256u);
}

// The clock moves 1 ms with every status call: a wait of n ms is n polls.
TEST_F(PortTest, SettleDropsWhatArrivesUntilTheLineIsQuiet) {
  line.queue("rest of a reply");
  settle_line(0);
  EXPECT_TRUE(line.incoming.empty());
  EXPECT_EQ(line.count('2'), 15);
  EXPECT_EQ(clock.now, 15 + 20);  // quiet for 20 ms after the last byte
  EXPECT_FALSE(link_state().late_replies_seen);
}

// Ten quiet milliseconds pass before the first byte, less than the 20 that end the wait. Bytes
// after such a gap mark the link as having late replies, and the quiet time asked for rises from
// 20 to 300 ms at once.
TEST_F(PortTest, BytesComingAfterTheLineWasQuietAreALateReply) {
  line.queue("late", 10);
  settle_line(0);
  EXPECT_TRUE(line.incoming.empty());
  EXPECT_TRUE(link_state().late_replies_seen);
  EXPECT_EQ(clock.now, 10 + 4 + 300);  // and the line must now stay quiet 300 ms
}

TEST_F(PortTest, SettleOnAQuietLineTakes20ms) {
  settle_line(0);
  EXPECT_EQ(clock.now, 20);
  EXPECT_EQ(line.count('2'), 0);
}

// reply_out_of_step sets the mark and waits for 300 quiet milliseconds itself. The later bytes
// come after 250 ms, which a 20 ms wait would have missed.
TEST_F(PortTest, OnceRepliesCameLateTheLineMustBeQuiet300ms) {
  reply_out_of_step(0);
  EXPECT_TRUE(link_state().late_replies_seen);
  EXPECT_EQ(clock.now, 300);
  line.queue("late", 250);  // within the 300 ms: dropped too
  settle_line(0);
  EXPECT_TRUE(line.incoming.empty());
  EXPECT_EQ(clock.now, 300 + 250 + 4 + 300);
}

// Each byte comes after 5 idle polls, so the line is never quiet for 20 ms. At 6 ms a byte the
// queue would last 6000 ms, so the limit of 2000 ms ends the wait with input left.
TEST_F(PortTest, SettleGivesUpAfter2sOnALineThatKeepsTalking) {
  for (int i = 0; i < 1000; ++i) line.queue("x", 5);
  settle_line(0);
  EXPECT_EQ(clock.now, 2000);
  EXPECT_FALSE(line.incoming.empty());
}

// Receiving is status then read (32), sending is status then send (31), and discarding on an empty
// line is one status call (3).
TEST_F(PortTest, EveryCallGoesToThePortIndexGiven) {
  line.queue("A");
  first_byte_pending = 1;
  char got;
  EXPECT_EQ(recv_byte(1, &got), 0);
  EXPECT_EQ(send_byte(1, 'x'), 0);
  discard_input(1);
  EXPECT_EQ(line.functions, "32313");
  EXPECT_EQ(line.ports, std::vector<std::uint16_t>(5, 1));
}

}  // namespace

namespace {

// EXPECT_DEATH runs its statement in a child process, so this process goes on and can try the
// second call.
TEST(LinkStateDeathTest, ACallWhileNothingIsBoundEndsWithAMessage) {
  link_unbind();
  EXPECT_DEATH(ms_clock(), "linktest: internal error: the serial line was used before it was bound");
  EXPECT_DEATH(port_init(1, 3), "used before it was bound");
  EXPECT_FALSE(link_bound());
}

// Binding again inside the scope resets the record, so the mark set just before is gone. The end
// of the LinkBinding also undoes that inner bind.
TEST(LinkState, BindingStartsAFreshRecordAndEndsWithItsScope) {
  FakeClock clock;
  FakeLine line{clock};
  {
    const LinkBinding bound(line, clock);
    link_state().late_replies_seen = true;
    link_bind(line, clock);
    EXPECT_FALSE(link_state().late_replies_seen);
    EXPECT_EQ(link_state().trace, nullptr);
  }
  EXPECT_FALSE(link_bound());
}

}  // namespace
