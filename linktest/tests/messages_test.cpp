// What linktest says on standard error: each message on a line of its own,
// a busy device, a hang-up, a trace that cannot be written.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "frames.h"
#include "link_state.h"
#include "platform/clock.h"
#include "platform/int14_termios.h"
#include "platform/problem_stream.h"
#include "platform/trace_file.h"
#include "port.h"

namespace {

// The process id keeps test processes that run at the same time from using each other's files.
std::string temp_name(const std::string& name) {
  return std::string(testing::TempDir()) + "linktest-messages-" + std::to_string(getpid()) + "-" + name;
}

// A file that cannot be opened gives an empty string, so the comparison in the caller fails
// instead of this helper.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// With true the line break comes before the message and std::endl adds none after it; with false
// the break comes at the end. Both streams write to one descriptor in turn, so ending the first
// must leave it open; the test closes it itself.
TEST(ProblemStream, OnTheScreenAMessageStartsALineLikeTheScreenTexts) {
  const std::string path = temp_name("shared");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    ProblemStream shared(fd, true);
    shared << "linktest: /dev/ttyS0: cannot open" << std::endl;
  }
  {
    ProblemStream apart(fd, false);
    apart << "linktest: trace t: cannot write" << std::endl;
  }
  close(fd);
  EXPECT_EQ(file_text(path), "\nlinktest: /dev/ttyS0: cannot open" "linktest: trace t: cannot write\n");
  unlink(path.c_str());
}

// A duplicate has another descriptor number but refers to the same pipe, so comparing numbers
// would not do.
TEST(ProblemStream, SameFileTellsAPipeFromAnother) {
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  const int copy = dup(a[1]);
  EXPECT_TRUE(same_file(a[1], copy));
  EXPECT_FALSE(same_file(a[1], b[1]));
  for (int fd : {a[0], a[1], b[0], b[1], copy}) close(fd);
}

// A plain open of a FIFO for writing blocks until a reader appears. The limit of one second shows
// that the trace is refused instead of waiting.
TEST(TraceFileMessages, FifoWithoutReaderIsRefusedAtOnce) {
  const std::string path = temp_name("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::ostringstream errors;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(TraceFile::open(path, errors), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(errors.str(), "linktest: trace " + path + ": a FIFO that nobody reads; no trace is written\n");
  unlink(path.c_str());
}

// /dev/full can be opened, but writes to it fail with "No space left on device". The whole error
// text is compared after two lines, so a second report would fail the test.
TEST(TraceFileMessages, AFailedWriteIsReportedOnceAndEndsTheTrace) {
  std::ostringstream errors;
  const auto trace = TraceFile::open("/dev/full", errors);
  ASSERT_NE(trace, nullptr);
  trace->write_line("1 TX 02 31 56 35 36 03");
  trace->write_line("2 RX -");
  EXPECT_EQ(errors.str(),
            "linktest: trace /dev/full: cannot write (No space left on device); the trace stops here\n");
}

TEST(TraceFileMessages, LinesAreAppended) {
  const std::string path = temp_name("trace");
  {
    // The temporary stream is destroyed at the end of this statement, so the earlier line is in
    // the file before the trace opens it.
    std::ofstream(path) << "earlier run\n";
    std::ostringstream errors;
    const auto trace = TraceFile::open(path, errors);
    ASSERT_NE(trace, nullptr);
    trace->write_line("1 TX 02 31 56 35 36 03");
    EXPECT_EQ(errors.str(), "");
  }
  EXPECT_EQ(file_text(path), "earlier run\n1 TX 02 31 56 35 36 03\n");
  unlink(path.c_str());
}

// The device is the slave end of a pseudo-terminal, and the second port's path does not exist. The
// serial object is declared last and so destroyed first, before the error stream and clock that it
// was given.
class SerialMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
  }
  void TearDown() override {
    // A test that closes the master itself sets it to -1, so that the number is not closed a
    // second time.
    if (master >= 0) close(master);
    close(slave);
  }
  // Builds a new driver, binds it and sets up port 1 at speed code 3. Tests call it after they
  // have put the device into the state they want the open to meet.
  std::int16_t init_port() {
    serial = std::make_unique<TermiosInt14>(path, "/nonexistent/com2", errors);
    link_bind(*serial, clock);
    return port_init(1, 3);
  }

  int master = -1, slave = -1;
  std::string path;
  std::ostringstream errors;
  MonotonicClock clock;
  std::unique_ptr<TermiosInt14> serial;
};

// A flock lock belongs to the open file and not to the process, so the driver's own open of the
// path conflicts with it even inside this one process.
TEST_F(SerialMessagesTest, DeviceLockedByAnotherProgramIsInUse) {
  const int other = open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  EXPECT_EQ(init_port(), -3);
  EXPECT_EQ(errors.str(), "linktest: " + path + ": in use by another program\n");
  close(other);
}

// TIOCEXCL stops every open but root's (root is stopped by the lock instead),
// so under root the open is made by a child that has become an ordinary user.
TEST_F(SerialMessagesTest, DeviceHeldExclusivelyIsInUseToo) {
  ASSERT_EQ(ioctl(slave, TIOCEXCL), 0);
  const std::string expected = "-3 linktest: " + path + ": in use by another program\n";
  if (geteuid() != 0) {
    const std::int16_t result = init_port();
    EXPECT_EQ(std::to_string(result) + " " + errors.str(), expected);
    return;
  }
  // The child must get past the file permissions to meet the exclusive mode; otherwise the open
  // would fail for lack of rights and give another reason.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // The child writes to its own copy of the error stream, so result and text have to come back
  // through the pipe.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    const uid_t nobody = 65534;
    // Groups go first and the user id last, because after giving up root the process may no longer
    // change its groups. Exit status 3 means this step failed, 4 that the report was not written
    // whole.
    if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
        setresuid(nobody, nobody, nobody) != 0)
      _exit(3);
    const std::int16_t result = init_port();
    const std::string text = std::to_string(result) + " " + errors.str();
    _exit(write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  // While the parent held a write end open, the read loop below would never see the end of input.
  close(report[1]);
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(got, expected);
}

// Closing the master hangs up the line. Both transactions must return an error rather than block,
// and the full text comparison after them allows one message in total.
TEST_F(SerialMessagesTest, HangUpIsReportedOnceAndTheStepsGoOn) {
  ASSERT_EQ(init_port(), 0);
  close(master);
  master = -1;
  char data[100], tail;
  EXPECT_NE(link_transact(0, '1', "V", 2, data, 100, &tail), 0);
  EXPECT_NE(link_transact(0, '1', "V", 2, data, 100, &tail), 0);
  EXPECT_EQ(errors.str(), "linktest: " + path + ": the line has hung up (device unplugged or closed)\n");
  serial.reset();
  // The binding is dropped with the driver it referred to, so that later code cannot call through
  // it.
  link_unbind();
}

}  // namespace
