// The protocol trace: one line per request and per reply, screen untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frames.h"
#include "link_state.h"
#include "port.h"
#include "tests/fake_line.h"
#include "trace.h"

namespace {

class LinesSink final : public TraceSink {
 public:
  void write_line(std::string_view line) override {
    lines.emplace_back(line);
    if (on_line) on_line();
  }
  std::vector<std::string> lines;
  std::function<void()> on_line;
};

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_bind(line, clock, &sink);
    line.ms_per_status = 0;  // every line carries the same time stamp
    clock.now = 1234;
    // Time moves again once the reply is traced, for the wait after a failure.
    sink.on_line = [this] {
      if (sink.lines.back().find(" RX ") != std::string::npos) line.ms_per_status = 1;
    };
  }
  void TearDown() override { trace_to(nullptr); }

  std::int16_t transact_with_reply(const std::string& reply, const char* payload = "V",
                                   std::int16_t limit = 2) {
    line.on_request = [this, reply](const std::string&) { line.queue(reply); };
    char data[100];
    char tail;
    return link_transact(0, '1', payload, limit, data, 100, &tail);
  }

  FakeClock clock;
  FakeLine line{clock};
  LinesSink sink;
};

TEST_F(TraceTest, AcknowledgedRequest) {
  EXPECT_EQ(transact_with_reply(std::string("\x02\x31\x06\x30\x35\x30\x03")), 0);
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            "1234 TX 02 31 56 35 36 03 | addr='1' payload=\"V\" cs=65 result=0",
                            "1234 RX 02 31 06 30 35 30 03 | addr='1' data=\"\\x06\" tail='0' cs=05 result=0",
                        }));
}

TEST_F(TraceTest, NoiseIsShownAndChecksumMismatchExplained) {
  EXPECT_EQ(transact_with_reply(std::string("\x7f\x02\x31\x06\x30\x36\x30\x03")), -4);
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(sink.lines[1],
            "1234 RX 7F 02 31 06 30 36 30 03 | addr='1' data=\"\\x06\" tail='0' cs=06 expected=05 "
            "error=checksum result=-4");
}

TEST_F(TraceTest, SilentTerminalStampedWhenTheWaitEnds) {
  line.ms_per_status = 1;
  EXPECT_EQ(transact_with_reply(""), -3);
  ASSERT_EQ(sink.lines.size(), 2u);
  // 1 ms per status poll: 1 to drop late input, 6 to send, 1 for the
  // transmitter, then the 300 ms wait for the first byte.
  EXPECT_EQ(sink.lines[0].substr(0, 8), "1241 TX ");
  EXPECT_EQ(sink.lines[1], "1542 RX - | incomplete error=time-out result=-3");
}

TEST_F(TraceTest, DroppedBytesAreTracedOnALineOfTheirOwn) {
  line.ms_per_status = 1;
  line.queue("\x06\x30\x35");  // the rest of a late reply, waiting before the request
  transact_with_reply(std::string("\x02\x31\x06\x30\x35\x30\x03"));
  ASSERT_EQ(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[0], "1238 RX 06 30 35 | dropped");
  EXPECT_EQ(sink.lines[1].substr(4, 4), " TX ");
}

TEST_F(TraceTest, PayloadAtItsLimitIsTracedAsSentWithNoReply) {
  EXPECT_EQ(transact_with_reply("", "VV", 2), -2);
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            "1234 TX 02 31 56 56 | addr='1' payload=\"VV\" cs=33 "
                            "error=payload-limit result=-2",
                        }));
}

TEST_F(TraceTest, NothingIsWrittenWhenTheTraceIsOff) {
  trace_to(nullptr);
  transact_with_reply(std::string("\x02\x31\x06\x30\x35\x30\x03"));
  EXPECT_TRUE(sink.lines.empty());
}

}  // namespace
