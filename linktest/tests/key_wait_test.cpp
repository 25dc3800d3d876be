// The key wait on a pipe and on a terminal (a pseudo-terminal standing in for
// the console).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/key_wait.h"

namespace {

using std::chrono::milliseconds;

// The write end is closed before the waits, so once "ab" is drained a read returns 0 instead of
// blocking. The first wait takes 'a' and the second 'b', which is why the direct read finds
// nothing left.
TEST(KeyWaitPipe, ReadsOneByteEachAndReturnsAtEndOfInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  close(fds[1]);
  ConsoleKeyWait keys(fds[0]);
  keys.wait_key();
  char left;
  keys.wait_key();  // takes 'b'
  EXPECT_EQ(read(fds[0], &left, 1), 0);
  const auto start = std::chrono::steady_clock::now();
  // A wait that tried again after a read of 0 bytes would hang here; two in a row must end within
  // 100 ms.
  keys.wait_key();  // end of input: at once
  keys.wait_key();
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(100));
  close(fds[0]);
}

// The temporary object is gone before the rest is read, so neither the wait nor its destructor may
// swallow input. Three bytes are asked for and two come; the zeroed fourth byte ends the text for
// the comparison.
TEST(KeyWaitPipe, FirstWaitLeavesTheRestOfTheInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "xyz", 3), 3);
  close(fds[1]);
  ConsoleKeyWait(fds[0]).wait_key();
  char rest[4] = {};
  EXPECT_EQ(read(fds[0], rest, 3), 2);
  EXPECT_STREQ(rest, "yz");
  close(fds[0]);
}

class KeyWaitTerminal : public ::testing::Test {
 protected:
  // The checks of ICANON and ECHO prove that the terminal starts in line mode with echo, without
  // which the tests of raw mode would show nothing.
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &console, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(console, &cooked), 0);
    ASSERT_TRUE(cooked.c_lflag & ICANON);
    ASSERT_TRUE(cooked.c_lflag & ECHO);
  }
  void TearDown() override {
    close(master);
    close(console);
  }
  // Settings belong to the terminal, not to a descriptor or process, so this also sees what
  // another thread or a child has changed.
  termios now() const {
    termios t{};
    tcgetattr(console, &t);
    return t;
  }
  bool same_as_cooked(const termios& t) const {
    return t.c_lflag == cooked.c_lflag && t.c_iflag == cooked.c_iflag &&
           t.c_cc[VMIN] == cooked.c_cc[VMIN];
  }

  int master = -1;
  int console = -1;
  termios cooked{};
};

// The helper thread samples the settings while the main thread waits, then types the key. The
// sample is read after the join, so the two threads do not race for it.
TEST_F(KeyWaitTerminal, OneKeyWithoutEchoThenSettingsBack) {
  termios during{};
  std::thread operator_([&] {
    std::this_thread::sleep_for(milliseconds(100));
    during = now();
    ASSERT_EQ(write(master, "k", 1), 1);  // no Enter: raw mode takes it at once
  });
  ConsoleKeyWait(console).wait_key();
  operator_.join();
  EXPECT_FALSE(during.c_lflag & ICANON);
  EXPECT_FALSE(during.c_lflag & ECHO);
  EXPECT_TRUE(same_as_cooked(now()));
  // An echoed key would come back as input on the master side; 50 ms without any means there was
  // no echo.
  pollfd echoed{master, POLLIN, 0};
  EXPECT_EQ(poll(&echoed, 1, 50), 0) << "the key was echoed";
}

// The child inherits the terminal, and the parent polls its settings for about a second at most
// (200 times 5 ms). The settings are compared after waitpid, so they must be back by the time the
// child is dead, and the status must still show death by SIGTERM.
TEST_F(KeyWaitTerminal, SettingsComeBackWhenASignalEndsTheProgram) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ConsoleKeyWait(console).wait_key();
    _exit(0);
  }
  // Wait until the child has the console in raw mode, then end it.
  for (int i = 0; i < 200 && (now().c_lflag & ICANON); ++i) std::this_thread::sleep_for(milliseconds(5));
  ASSERT_FALSE(now().c_lflag & ICANON);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(same_as_cooked(now()));
}

}  // namespace
