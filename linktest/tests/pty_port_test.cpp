// The port layer over the Linux interrupt 14h stand-in, talking through a real
// pseudo-terminal pair to a peer scripted in the test.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "frames.h"
#include "platform/clock.h"
#include "platform/int14_termios.h"
#include "link_state.h"
#include "port.h"
#include "tests/link_replies.h"
#include "trace.h"

namespace {

using std::chrono::milliseconds;
using Stopwatch = std::chrono::steady_clock;

double ms_since(Stopwatch::time_point start) {
  return std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

// User and system time of the whole process, other threads included. The value has meaning as a
// difference between two calls.
double cpu_ms() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
         (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

// Times this thread gave up the processor of its own accord: its wake-ups.
long wakeups() {
  // RUSAGE_THREAD leaves out the peer thread, so call this from the thread whose waits are to be
  // counted.
  rusage use{};
  getrusage(RUSAGE_THREAD, &use);
  return use.ru_nvcsw;
}

// The test plays the terminal at the master end, while the driver opens the slave by its path. The
// test's own slave descriptor gives a second view of the same device, used to read its settings
// and to fill its output queue.
class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    slave_path = name;
    serial = std::make_unique<TermiosInt14>(slave_path, "/nonexistent/com2", errors);
    link_bind(*serial, clock);
  }

  void TearDown() override {
    // The peer uses the master, so it is joined before the descriptors close; destroying a thread
    // that is still joinable would end the program. The driver goes next, while the device still
    // exists for it to restore.
    if (peer.joinable()) peer.join();
    serial.reset();
    close(master);
    close(slave);
  }

  // Reads what linktest sends, up to and including ETX (or 2 s of nothing).
  std::string read_request() {
    std::string got;
    char c;
    // Reading byte by byte leaves anything after ETX in the line. If a byte stays away for 2 s,
    // the part received so far is returned, so a test fails on its content instead of hanging.
    while (got.empty() || got.back() != '\x03') {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 2000) != 1 || read(master, &c, 1) != 1) break;
      got += c;
    }
    return got;
  }

  void write_peer(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Sends "V" to terminal 1 on port index 0. The buffer must have room for the 100 characters
  // passed as the limit.
  std::int16_t transact_v(char* data) {
    char tail;
    return link_transact(0, '1', "V", 2, data, 100, &tail);
  }

  int master = -1;
  int slave = -1;
  std::string slave_path;
  std::ostringstream errors;
  MonotonicClock clock;
  std::unique_ptr<TermiosInt14> serial;
  std::thread peer;
};

TEST_F(PtyPortTest, RequestAndReplyOnTheLine) {
  ASSERT_EQ(port_init(1, 3), 0) << errors.str();
  std::string request;
  peer = std::thread([&] {
    request = read_request();
    write_peer(ack_reply_from_1);
  });
  char data[100] = "";
  EXPECT_EQ(transact_v(data), 0);
  // The request is written by the peer thread, so it may be read only after the join.
  peer.join();
  EXPECT_EQ(request, std::string("\x02\x31\x56\x35\x36\x03"));
  EXPECT_STREQ(data, "\x06");
}

TEST_F(PtyPortTest, SettingsReadBackFromTheDevice) {
  ASSERT_EQ(port_init(1, 3), 0) << errors.str();
  const auto s = serial->settings_read_back(0);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(cfgetospeed(&*s), static_cast<speed_t>(B4800));
  EXPECT_EQ(cfgetispeed(&*s), static_cast<speed_t>(B4800));
  EXPECT_EQ(s->c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(s->c_oflag & OPOST, 0u);
  EXPECT_EQ(s->c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_TRUE(s->c_cflag & CLOCAL);
  EXPECT_TRUE(s->c_cflag & CREAD);
  // A pseudo-terminal keeps only 8 bits without parity; the seven bits are
  // kept by cutting every character, both ways (next test).
  EXPECT_EQ(s->c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(errors.str(), "");
}

// The top bit is dropped: 0xC1 goes out as 0x41, 'A', and 0xC2 comes in as 0x42, 'B'. 0xFF must
// come in as a single 0x7F, and the second receive checks just that.
TEST_F(PtyPortTest, CharactersAreCutToSevenBitsBothWays) {
  ASSERT_EQ(port_init(1, 3), 0);
  EXPECT_EQ(send_byte(0, static_cast<char>(0xC1)), 0);
  char c = 0;
  pollfd p{master, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  ASSERT_EQ(read(master, &c, 1), 1);
  EXPECT_EQ(c, 'A');

  write_peer("\xC2\xFF");  // 0xFF comes doubled from the driver and must not look like a mark
  first_byte_pending = 1;
  ASSERT_EQ(recv_byte(0, &c), 0);
  EXPECT_EQ(c, 'B');
  ASSERT_EQ(recv_byte(0, &c), 0);
  EXPECT_EQ(c, '\x7F');
}

TEST_F(PtyPortTest, PollBudgetBetweenReplyBytesLastsABoundedTime) {
  ASSERT_EQ(port_init(1, 3), 0);
  // A cleared flag selects the wait counted in 5000 status calls. How long that takes depends on
  // the pauses inside the calls, so the limits on the time below are wide.
  first_byte_pending = 0;
  char c;
  const double cpu_before = cpu_ms();
  const long wakeups_before = wakeups();
  const auto start = Stopwatch::now();
  EXPECT_EQ(recv_byte(0, &c), -1);
  const double wall = ms_since(start);
  const double cpu = cpu_ms() - cpu_before;
  const long woken = wakeups() - wakeups_before;
  RecordProperty("poll_budget_ms", static_cast<int>(wall));
  std::printf("5000 status polls with nothing waiting: %.0f ms wall, %.0f ms processor, %ld wake-ups\n",
              wall, cpu, woken);
  EXPECT_GE(wall, 100.0);
  EXPECT_LE(wall, 2000.0);
  EXPECT_LT(cpu, wall / 2);  // the wait sleeps, it does not spin
  EXPECT_LE(woken, 600);     // most polls are answered without a look at the device
}

// The wait for a first reply byte lasts 300 ms, which at one check every 20 ms makes about 15
// wake-ups. The limit of 30 leaves room for a busy machine but not for a wait that polls every few
// milliseconds.
TEST_F(PtyPortTest, AwaitedReplyFromASilentLineWakesTheWaitRarely) {
  ASSERT_EQ(port_init(1, 3), 0);
  ASSERT_EQ(send_byte(0, '\x03'), 0);
  // The first status after a send is answered at once, without a pause. Taking it here keeps it
  // out of the count below.
  ASSERT_EQ(line_status(0) & bios::transmitter_ready, bios::transmitter_ready);
  first_byte_pending = 1;
  char c;
  const long wakeups_before = wakeups();
  const auto start = Stopwatch::now();
  EXPECT_EQ(recv_byte(0, &c), -1);
  const double wall = ms_since(start);
  const long woken = wakeups() - wakeups_before;
  std::printf("first reply byte awaited on a silent line: %.1f ms, %ld wake-ups\n", wall, woken);
  EXPECT_GE(wall, 299.0);
  EXPECT_LE(wall, 400.0);
  EXPECT_LE(woken, 30);  // a check every 20 ms
}

// The peer spaces the seven bytes 2 ms apart and notes the time after the last one. A receiver
// that slept out its pauses instead of waking on input would fall behind the limit of 5 ms.
TEST_F(PtyPortTest, ReplyBytesAreTakenAsTheyArrive) {
  ASSERT_EQ(port_init(1, 3), 0);
  Stopwatch::time_point last_byte_sent{};
  peer = std::thread([&] {
    read_request();
    for (char c : ack_reply_from_1) {
      std::this_thread::sleep_for(milliseconds(2));  // a character at 4800 baud
      write_peer(std::string(1, c));
    }
    last_byte_sent = Stopwatch::now();
  });
  char data[100] = "";
  EXPECT_EQ(transact_v(data), 0);
  // Taken before the join, so that the end of the peer thread is not measured. The lag can even be
  // slightly negative, when the last byte is read before the peer looks at the clock.
  const auto taken = Stopwatch::now();
  peer.join();
  EXPECT_STREQ(data, "\x06");
  const double lag = std::chrono::duration<double, std::milli>(taken - last_byte_sent).count();
  std::printf("paced reply of 7 bytes taken %.2f ms after its last byte\n", lag);
  EXPECT_LE(lag, 5.0);  // no byte waits for a pause to end
}

TEST_F(PtyPortTest, FirstReplyByteIsAwaited300ms) {
  ASSERT_EQ(port_init(1, 3), 0);
  // The flag selects the wait by time; without it this would measure the much longer counted wait.
  // No request is sent first, so the wait runs without a send to pace it.
  first_byte_pending = 1;
  char c;
  const auto start = Stopwatch::now();
  EXPECT_EQ(recv_byte(0, &c), -1);
  const double wall = ms_since(start);
  EXPECT_GE(wall, 299.0);
  EXPECT_LE(wall, 400.0);
}

// Bytes after the first are awaited by counted polls, about half a second in all, so gaps of 16 ms
// must not break the reply.
TEST_F(PtyPortTest, BurstsWithGapsLikeAUsbAdapterArriveWhole) {
  ASSERT_EQ(port_init(1, 3), 0);
  peer = std::thread([&] {
    read_request();
    for (char c : ack_reply_from_1) {
      write_peer(std::string(1, c));
      std::this_thread::sleep_for(milliseconds(16));
    }
  });
  char data[100] = "";
  EXPECT_EQ(transact_v(data), 0);
  EXPECT_STREQ(data, "\x06");
}

TEST_F(PtyPortTest, LateReplyIsNotTakenForTheNextOne) {
  ASSERT_EQ(port_init(1, 3), 0);
  // The stale frame is in the input before the transaction starts, and the pause gives the driver
  // time to deliver it. If it were not dropped, "late" would be returned as the data in place of
  // the ACK.
  write_peer("\x02\x31" "late" "\x30" "??\x03");  // arrived after its transaction gave up
  std::this_thread::sleep_for(milliseconds(20));
  peer = std::thread([&] {
    read_request();
    write_peer(ack_reply_from_1);
  });
  char data[100] = "";
  EXPECT_EQ(transact_v(data), 0);
  EXPECT_STREQ(data, "\x06");
}

TEST_F(PtyPortTest, FullOutputQueueCountsAgainstTheSendBudget) {
  ASSERT_EQ(port_init(1, 3), 0);
  // Nobody reads the far end: fill the line until the driver takes no more.
  const int flags = fcntl(slave, F_GETFL);
  // Without O_NONBLOCK the write that finds the queue full would block the test for good. The flag
  // applies to this open of the device, not to the driver's own.
  fcntl(slave, F_SETFL, flags | O_NONBLOCK);
  // The driver moves data on to the far end in the background: repeat until
  // a whole round is refused.
  const std::string block(4096, 'x');
  for (bool took = true; took;) {
    took = false;
    while (write(slave, block.data(), block.size()) > 0) took = true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  const auto start = Stopwatch::now();
  // The result is -1, as with the scripted line whose transmitter is never ready: the budget of
  // 200 ms runs out before the byte is handed over.
  EXPECT_EQ(send_byte(0, 'V'), -1);
  const double wall = ms_since(start);
  EXPECT_GE(wall, 199.0);
  EXPECT_LE(wall, 400.0);
}

// The first driver keeps the device while the second tries to open it. The message is checked for
// its beginning alone, up to the device path, and the reason after it is left open.
TEST_F(PtyPortTest, SecondTesterCannotShareThePort) {
  ASSERT_EQ(port_init(1, 3), 0);
  std::ostringstream second_errors;
  MonotonicClock second_clock;
  TermiosInt14 second(slave_path, "/nonexistent/com2", second_errors);
  link_bind(second, second_clock);
  EXPECT_EQ(port_init(1, 3), -3);
  EXPECT_NE(second_errors.str().find("linktest: " + slave_path + ": "), std::string::npos)
      << second_errors.str();
  // The second driver and its clock end with this test, so the binding must go back to the
  // fixture's objects first.
  link_bind(*serial, clock);
}

// The slave descriptor shows the same terminal settings that the driver changes through its own.
// They must be raw after port_init and back to the first values once the driver is destroyed.
TEST_F(PtyPortTest, OriginalSettingsComeBackAtTheEnd) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  ASSERT_EQ(port_init(1, 3), 0);
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & ICANON);
  serial.reset();
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  // A new driver takes the place of the destroyed one, so that the link is bound to a living
  // object again.
  serial = std::make_unique<TermiosInt14>(slave_path, "/nonexistent/com2", errors);
  link_bind(*serial, clock);
}

struct SetUpFailure {
  const char* name;
  const char* device;
  const char* message;
};

void PrintTo(const SetUpFailure& c, std::ostream* os) { *os << c.name; }

class DeviceFailureTest : public ::testing::TestWithParam<SetUpFailure> {};

// The whole text is compared, so one line must be all there is, with no word about the missing
// second device. /dev/null can be opened and fails later, as it is not a terminal, which gives it
// a different reason.
TEST_P(DeviceFailureTest, PortInitGivesMinus3AndOneLineNamingDeviceAndReason) {
  std::ostringstream errors;
  MonotonicClock clock;
  TermiosInt14 serial(GetParam().device, "/nonexistent/com2", errors);
  link_bind(serial, clock);
  EXPECT_EQ(port_init(1, 3), -3);
  EXPECT_EQ(errors.str(), GetParam().message);
}

const DeviceFailureTest::ParamType kDevicesDeviceFailureTestCases[] = {
    SetUpFailure{"Missing", "/nonexistent/tty",
                 "linktest: /nonexistent/tty: cannot open: No such file or directory\n"},
    SetUpFailure{"NotATerminal", "/dev/null", "linktest: /dev/null: not a serial port\n"}
};
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceFailureTest, ::testing::ValuesIn(kDevicesDeviceFailureTestCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceFromEnv, VariableOrDefault) {
  setenv("LINKTEST_TEST_COM", "/dev/ttyUSB7", 1);
  EXPECT_EQ(device_from_env("LINKTEST_TEST_COM", "/dev/ttyS0"), "/dev/ttyUSB7");
  // A variable set to nothing counts as unset and gives the default. The last argument 1 makes
  // setenv replace the value from above.
  setenv("LINKTEST_TEST_COM", "", 1);
  EXPECT_EQ(device_from_env("LINKTEST_TEST_COM", "/dev/ttyS0"), "/dev/ttyS0");
  unsetenv("LINKTEST_TEST_COM");
  EXPECT_EQ(device_from_env("LINKTEST_TEST_COM", "/dev/ttyS1"), "/dev/ttyS1");
}

}  // namespace
