// marbolin-sim as a program: its pseudo-terminal, its ends, its pace.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "child_process.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test_support::ChildProcess;
using Clock = std::chrono::steady_clock;

// The two characters before ETX are the checksum in hex, low digit first. It is the XOR of all
// bytes before it: 0x02 ^ 0x31 ^ 0x56 = 0x65, sent as '5' then '6'.
const std::string status_request = "\x02\x31\x56\x35\x36\x03"s;  // "V" to terminal 1
// Status reply "@@@@", tail '0': 0x02 ^ '1' ^ 4 x '@' ^ '0' = 0x03.
const std::string status_reply = "\x02\x31@@@@\x30\x33\x30\x03"s;

// Starts the simulator with its log in a temporary file and takes the first line it prints as the
// path of the line to open. If no line comes within 5 seconds, far_end stays empty and the test
// fails when it opens or compares it.
struct RunningSim {
  explicit RunningSim(std::vector<std::string> args)
      : log_path(test_support::temp_path("sim.log")), sim(setup(std::move(args), log_path)) {
    const auto first_line = sim.read_line(5s);
    if (first_line) far_end = *first_line;
  }
  // This body runs before the members are destroyed, so the name of the log is removed before the
  // ChildProcess goes. A test that needs the log has to read it while the RunningSim exists.
  ~RunningSim() { unlink(log_path.c_str()); }

  static ChildProcess::Setup setup(std::vector<std::string> args, const std::string& log) {
    // The program path goes in front as argument zero, so tests list just the options.
    args.insert(args.begin(), MARBOLIN_SIM_BIN);
    return {args, {}, std::nullopt, log};
  }
  std::string log() const { return test_support::read_file(log_path); }

  // Must stay declared before sim: members are initialised in declaration order, and setup reads
  // log_path to build sim.
  std::string log_path;
  ChildProcess sim;
  std::string far_end;
};

// Test-side descriptors are close-on-exec: a simulator started later must not
// hold the test's end of a line open.
int open_far_end(const std::string& path) {
  // O_NOCTTY keeps the opened line from becoming the controlling terminal of the test process.
  return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// Bytes read from fd until ETX or a quiet spell of `quiet`.
std::string read_reply(int fd, std::chrono::milliseconds quiet = 1000ms) {
  std::string reply;
  pollfd watched{fd, POLLIN, 0};
  // The quiet time starts anew after each chunk, so a paced reply may take longer than `quiet` in
  // total. On a time-out the bytes read so far are returned. An unanswered request thus yields an
  // empty string, after a full second with the default.
  while (poll(&watched, 1, static_cast<int>(quiet.count())) > 0) {
    char buffer[256];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(count));
    // Looks at the last byte of the chunk alone, which suits the replies used here, whose data
    // holds no ETX.
    if (reply.back() == '\x03') break;
  }
  return reply;
}

std::string transact(int fd, const std::string& request) {
  EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  return read_reply(fd);
}

// False in three cases: the process still runs after `within`, a signal killed it, or its exit
// code is not 0.
bool exited_cleanly(ChildProcess& process, std::chrono::milliseconds within) {
  const auto status = process.wait(within);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// Processor time of a process in clock ticks, user plus system.
long cpu_ticks(pid_t pid) {
  // Fields 14 and 15 of the stat line are the user and system time. Splitting at white space finds
  // them as long as the command name in field 2 holds no blank. If the file cannot be opened the
  // sum stays 0.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  return ticks;
}

TEST(SimProgram, HelpAndBadOptions) {
  ChildProcess help({{MARBOLIN_SIM_BIN, "--help"}, {}, std::nullopt, {}});
  bool complete = false;
  const std::string text = help.read_all(5s, complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(text.rfind("Usage: marbolin-sim [options] [device]\n", 0), 0u);
  EXPECT_TRUE(exited_cleanly(help, 5s));

  // Only the version: no line is opened, so no path is printed.
  ChildProcess version({{MARBOLIN_SIM_BIN, "--version"}, {}, std::nullopt, {}});
  EXPECT_EQ(version.read_all(5s, complete), "marbolin-sim 1.0\n");
  EXPECT_TRUE(exited_cleanly(version, 5s));

  const std::string log = test_support::temp_path("bad.log");
  ChildProcess bad({{MARBOLIN_SIM_BIN, "--pump1-volume", "-3"}, {}, std::nullopt, log});
  const auto status = bad.wait(5s);
  ASSERT_TRUE(status && WIFEXITED(*status));
  // Exit code 2 marks a usage error; a device that cannot be opened ends with 1 instead.
  EXPECT_EQ(WEXITSTATUS(*status), 2);
  EXPECT_EQ(test_support::read_file(log),
            "marbolin-sim: --pump1-volume: expected a number from 0 to 99999, got \"-3\"\n"
            "Try 'marbolin-sim --help'.\n");
  unlink(log.c_str());
}

TEST(SimProgram, OpeningAndClosingBeforeTalkingLeavesItServing) {
  RunningSim run({"--no-pacing"});
  ASSERT_EQ(run.far_end.rfind("/dev/pts/", 0), 0u) << run.far_end;
  // Opening and closing without sending a byte must not count as the peer leaving. Once a request
  // has been answered, a close does end the program, as the second half checks.
  for (int probe = 0; probe < 3; ++probe) {
    const int fd = open_far_end(run.far_end);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // wait gives no status while the process is still running, which is what is wanted here.
  EXPECT_FALSE(run.sim.wait(300ms).has_value()) << run.log();

  const int fd = open_far_end(run.far_end);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(transact(fd, status_request), status_reply);
  close(fd);
  EXPECT_TRUE(exited_cleanly(run.sim, 2s)) << "the far end closed, but it still runs";
  const std::string log = run.log();
  EXPECT_NE(log.find("rx 02 31 56 35 36 03  addr '1' payload \"V\" checksum ok\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("tx 02 31 40 40 40 40 30 33 30 03  addr '1' data \"@@@@\" tail '0'\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the far end closed the line; ending\n"), std::string::npos) << log;
}

TEST(SimProgram, FramesItCannotTrustGetNoAnswer) {
  RunningSim run({"--no-pacing"});
  const int fd = open_far_end(run.far_end);
  ASSERT_GE(fd, 0);
  // The right checksum would be "56"; "46" differs in its first digit. The empty result is known
  // only after the full quiet second.
  EXPECT_EQ(transact(fd, "\x02\x31\x56\x34\x36\x03"s), "");  // bad checksum
  // The checksum is right for this frame, 0x02 ^ 0x32 ^ 0x56 = 0x66, so the address is the sole
  // reason for the silence.
  EXPECT_EQ(transact(fd, "\x02\x32\x56\x36\x36\x03"s), "");  // terminal 2
  EXPECT_EQ(transact(fd, "~#" + status_request), status_reply);  // noise is skipped
  close(fd);
  EXPECT_TRUE(exited_cleanly(run.sim, 2s));
}

TEST(SimProgram, StopSignalsEndItCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // Idle, waiting for the peer.
    RunningSim idle({});
    // A path that has arrived shows that the program is past its start-up before the signal is
    // sent.
    ASSERT_FALSE(idle.far_end.empty());
    idle.sim.send_signal(sig);
    EXPECT_TRUE(exited_cleanly(idle.sim, 2s));
    EXPECT_NE(idle.log().find("stopped by a signal\n"), std::string::npos);

    // In the middle of a long pause within a reply.
    RunningSim pausing({"--pause", "20000"});
    const int fd = open_far_end(pausing.far_end);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, status_request.data(), status_request.size()), 6);
    // Two bytes, STX and the address, come before the pause. The quiet time of 500 ms is far
    // shorter than the 20-second pause, so the read returns in the middle of the reply.
    EXPECT_EQ(read_reply(fd, 500ms), "\x02\x31"s);
    const auto signalled = Clock::now();
    pausing.sim.send_signal(sig);
    EXPECT_TRUE(exited_cleanly(pausing.sim, 2s));
    // Ending within a second shows that the signal cuts the pause short instead of being noticed
    // after it.
    EXPECT_LT(Clock::now() - signalled, 1s);
    close(fd);
  }
}

TEST(SimProgram, PacedRepliesTakeTheTimeOfTheLine) {
  // A 99-byte reply: 93 characters of track data in the frame.
  const std::string track(93, '5');
  for (const bool paced : {true, false}) {
    SCOPED_TRACE(paced ? "paced" : "no pacing");
    // With --card-after 0 the first SB after SA is answered with the track, so one exchange gives
    // the long reply to be timed.
    std::vector<std::string> args{"--card", track, "--card-after", "0"};
    if (!paced) args.push_back("--no-pacing");
    RunningSim run(args);
    const int fd = open_far_end(run.far_end);
    ASSERT_GE(fd, 0);
    const long ticks_before = cpu_ticks(run.sim.pid());
    // SA has to come first: without a started read, SB gets a plain acknowledgement instead of the
    // track.
    ASSERT_EQ(transact(fd, "\x02\x31SA12\x03"s), "\x02\x31\x06\x30\x35\x30\x03"s);
    const auto asked = Clock::now();
    const std::string reply = transact(fd, "\x02\x31SB22\x03"s);
    const auto took = Clock::now() - asked;
    // STX, address, 93 characters of data, tail, two checksum digits and ETX: 1 + 1 + 93 + 1 + 2 +
    // 1 = 99.
    EXPECT_EQ(reply.size(), 99u);
    if (paced) {
      // 99 x 2083 us is about 206 ms. The upper bound of twice that leaves room for scheduling and
      // for sending the request.
      EXPECT_GE(took, 99 * 2083us);
      EXPECT_LT(took, 2 * 99 * 2083us);
    } else {
      EXPECT_LT(took, 100ms);
    }
    // Pacing sleeps; it does not spin. A tick is 10 ms at most.
    std::this_thread::sleep_for(300ms);
    // Three ticks are at most 30 ms of processor time, while spinning through the 206 ms reply
    // alone would use about 20 ticks of 10 ms.
    EXPECT_LE(cpu_ticks(run.sim.pid()) - ticks_before, 3);
    close(fd);
    EXPECT_TRUE(exited_cleanly(run.sim, 2s));
  }
}

TEST(SimProgram, IdleWaitingUsesNoProcessorTime) {
  RunningSim run({});
  const int fd = open_far_end(run.far_end);
  ASSERT_GE(fd, 0);
  const long before = cpu_ticks(run.sim.pid());
  std::this_thread::sleep_for(1s);
  // A busy loop would use about 100 ticks of 10 ms in this second; one is allowed for chance
  // wake-ups.
  EXPECT_LE(cpu_ticks(run.sim.pid()) - before, 1);
  close(fd);
  // Nothing was sent on this line, so closing it does not end the simulator; a signal has to.
  run.sim.send_signal(SIGTERM);
  EXPECT_TRUE(exited_cleanly(run.sim, 2s));
}

// After the simulator closes its end, the far end reads EIO (or end of file)
// and writes fail: the pseudo-terminal is gone.
void expect_line_gone(int fd) {
  // poll reports POLLHUP even though only POLLIN is asked for. The ASSERT leaves this helper
  // alone, and the calling test goes on.
  pollfd watched{fd, POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 2000), 1);
  EXPECT_NE(watched.revents & POLLHUP, 0);
  char byte;
  const ssize_t got = read(fd, &byte, 1);
  EXPECT_TRUE(got == 0 || (got < 0 && errno == EIO)) << got;
  // The hang-up that the poll reports may still be finishing on another core.
  const auto give_up = std::chrono::steady_clock::now() + 1s;
  ssize_t written = 0;
  // Writes are repeated for up to a second until one fails. If they still succeed at the deadline,
  // written is not -1 and the check below fails.
  while ((written = write(fd, status_request.data(), status_request.size())) >= 0 &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(written, -1);
}

TEST(SimProgram, VanishesAtTheChosenRequest) {
  struct VanishCase {
    std::vector<std::string> args;
    std::vector<std::string> answered;  // requests answered before it vanishes
    std::string last;                   // the request that finds it gone
  };
  const std::string card_start = "\x02\x31SA12\x03"s, card_poll = "\x02\x31SB22\x03"s;
  const std::string ack_reply = "\x02\x31\x06\x30\x35\x30\x03"s;
  // The number counts answered requests: with 2, the status request and SA are answered and the
  // third request finds the line closed. With "SB" the count does not matter; three other requests
  // are answered first.
  const VanishCase cases[] = {
      {{"--vanish-after", "0"}, {}, status_request},
      {{"--vanish-after", "2"}, {status_request, card_start}, card_poll},
      {{"--vanish-on", "SB"}, {status_request, card_start, status_request}, card_poll},
  };
  for (const VanishCase& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.args;
    args.push_back("--no-pacing");
    RunningSim run(args);
    const int fd = open_far_end(run.far_end);
    ASSERT_GE(fd, 0);
    // SA is expected to be acknowledged and anything else to get the status reply, so `answered`
    // may hold just those two requests.
    for (const std::string& request : c.answered)
      EXPECT_EQ(transact(fd, request), request == card_start ? ack_reply : status_reply) << request;
    // Written directly instead of through transact, because the hang-up is to be examined and no
    // reply is due.
    ASSERT_EQ(write(fd, c.last.data(), c.last.size()), static_cast<ssize_t>(c.last.size()));
    expect_line_gone(fd);
    close(fd);
    EXPECT_TRUE(exited_cleanly(run.sim, 2s));
    const std::string log = run.log();
    EXPECT_NE(log.find("vanishing: the line is closed instead of an answer\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("the terminal has vanished; ending\n"), std::string::npos) << log;
  }
}

TEST(SimProgram, ServesADeviceGivenByName) {
  // A pseudo-terminal of the test's own stands for the serial device.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // Without close-on-exec the simulator would inherit this descriptor, and closing it in the test
  // would no longer hang up the line.
  ASSERT_EQ(fcntl(master, F_SETFD, FD_CLOEXEC), 0);
  // grantpt and unlockpt must both succeed before the simulator can open the other side by its
  // name.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a static buffer, so the name is copied into a string at once.
  const std::string device = ptsname(master);
  RunningSim run({"--no-pacing", device});
  // A device given by name is printed as the first line too, just like the path of a
  // pseudo-terminal the simulator makes itself.
  EXPECT_EQ(run.far_end, device);
  EXPECT_EQ(transact(master, status_request), status_reply);
  close(master);
  EXPECT_TRUE(exited_cleanly(run.sim, 2s)) << run.log();
  const std::string log = run.log();
  // A Linux pseudo-terminal stays at 8 data bits without parity whatever is requested, so this run
  // can count on the note.
  EXPECT_NE(log.find("note: the device keeps 8 data bits without parity"), std::string::npos)
      << log;
}

TEST(SimProgram, DeviceThatCannotBeOpened) {
  RunningSim run({"/nonexistent/tty"});
  const auto status = run.sim.wait(2s);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_EQ(run.log(), "marbolin-sim: /nonexistent/tty: cannot open: No such file or directory\n");
}

}  // namespace
