// linktest on a real console: a pseudo-terminal that is its controlling
// terminal (its own session), keys typed ahead, Ctrl-Z and fg, and the serial
// line's settings after a broken output pipe.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "child_process.h"
#include "good_session.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using Clock = std::chrono::steady_clock;

extern "C" char** environ;

// linktest with the pseudo-terminal's far end as its controlling terminal and
// standard input, its standard output on a pipe.
class ConsoleSession {
 public:
  ConsoleSession(const std::string& com1) {
    if (openpty(&master_, &console_, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(console_, &original_);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> env_strings{"LINKTEST_COM1=" + com1};
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(LINKTEST_BIN), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      setsid();
      // Should the test's own session hold it already, root may take it over.
      if (ioctl(console_, TIOCSCTTY, 0) != 0) ioctl(console_, TIOCSCTTY, 1);
      dup2(console_, 0);
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execve(LINKTEST_BIN, argv, env.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = out[0];
  }

  ~ConsoleSession() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, console_, stdout_})
      if (fd >= 0) close(fd);
  }

  bool started() const { return pid_ > 0; }

  // Reads standard output until it holds text; false when it does not come in time.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (screen_.find(text) == std::string::npos) {
      if (!read_more(deadline)) return false;
    }
    return true;
  }
  // Whether more output comes within the time.
  bool quiet_for(std::chrono::milliseconds span) {
    const std::size_t before = screen_.size();
    const auto deadline = Clock::now() + span;
    while (read_more(deadline)) {
    }
    return screen_.size() == before;
  }

  void type(const std::string& keys) {
    [[maybe_unused]] const ssize_t n = write(master_, keys.data(), keys.size());
  }
  // Bytes the console shows (an echo): standard output goes elsewhere.
  std::string echoed(std::chrono::milliseconds span) {
    std::string shown;
    pollfd readable{master_, POLLIN, 0};
    while (poll(&readable, 1, static_cast<int>(span.count())) > 0) {
      char buffer[64];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    return shown;
  }
  termios settings() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }
  void set(const termios& settings) { tcsetattr(master_, TCSANOW, &settings); }
  // A key wait has begun once the console is out of line mode.
  bool wait_for_key_mode(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (settings().c_lflag & ICANON) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  const termios& original() const { return original_; }
  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!status_ && Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      else std::this_thread::sleep_for(10ms);
    }
    return status_;
  }

 private:
  bool read_more(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{stdout_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(stdout_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1, console_ = -1, stdout_ = -1;
  pid_t pid_ = -1;
  termios original_{};
  std::string screen_;
  std::optional<int> status_;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag;
}

TEST(LinktestOnAConsole, TypedAheadKeyIsNeitherEchoedNorTakenAndCtrlZKeepsTheKeyMode) {
  // The first three link initialisations go unanswered: about a second of work.
  std::vector<std::string> args = test_support::good_terminal();
  args.insert(args.begin(), {MARBOLIN_SIM_BIN, "--no-pacing", "--silent", "--fault-on", "Z",
                             "--fault-count", "3"});
  ChildProcess sim({args, {}, std::nullopt, "/dev/null"});
  const auto far_end = sim.read_line(5s);
  ASSERT_TRUE(far_end);
  ConsoleSession console(*far_end);
  ASSERT_TRUE(console.started());

  ASSERT_TRUE(console.wait_for("\nPremi un tasto per partire !", 5s));
  ASSERT_TRUE(console.wait_for_key_mode(5s));
  console.type("\r");
  ASSERT_TRUE(console.wait_for("\nInizializzazione collegamento", 5s));
  EXPECT_FALSE(console.settings().c_lflag & ECHO) << "echo is on while a command runs";
  console.type("x");  // while the link is being initialised
  EXPECT_EQ(console.echoed(200ms), "");

  ASSERT_TRUE(console.wait_for("\nAggiornamento dell'orologio ***\nFunzione OK"
                               "\nPremi un tasto per continuare !", 10s))
      << console.screen();
  EXPECT_TRUE(console.quiet_for(500ms)) << "the key typed ahead ended the wait";

  // Ctrl-Z, the shell puts its own modes back, fg: the wait takes one key again.
  kill(console.pid(), SIGSTOP);
  termios shell_modes = console.original();
  console.set(shell_modes);
  kill(console.pid(), SIGCONT);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(console.settings().c_lflag & (ICANON | ECHO));

  console.type("k");  // one key, no Enter
  EXPECT_TRUE(console.wait_for("\nVisualizzazione messaggio display superiore ***", 5s))
      << console.screen();
  EXPECT_EQ(console.echoed(100ms), "");

  kill(console.pid(), SIGTERM);
  const auto status = console.wait(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  EXPECT_TRUE(same_modes(console.settings(), console.original()));
}

// "linktest | head": the broken pipe ends linktest, and the serial line gets
// its settings back first.
TEST(LinktestOnAConsole, BrokenOutputPipeRestoresTheSerialLine) {
  std::vector<std::string> args = test_support::good_terminal();
  args.insert(args.begin(), {MARBOLIN_SIM_BIN, "--no-pacing"});
  ChildProcess sim({args, {}, std::nullopt, "/dev/null"});
  const auto far_end = sim.read_line(5s);
  ASSERT_TRUE(far_end);
  // Our own handle on the line, to read its settings after linktest is gone.
  const int line = open(far_end->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(line, &before), 0);

  ChildProcess linktest({{LINKTEST_BIN, *far_end}, {}, std::string("123456789"), "/dev/null"});
  // This line is complete once the port is set up and its outcome printed.
  std::optional<std::string> got;
  while ((got = linktest.read_line(10s)) && *got != "Inizializzazione porta seriale **************") {
  }
  ASSERT_TRUE(got);
  termios during{};
  tcgetattr(line, &during);
  EXPECT_FALSE(same_modes(during, before)) << "the port was not set up";
  linktest.close_output();
  const auto status = linktest.wait(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE);
  termios after{};
  ASSERT_EQ(tcgetattr(line, &after), 0);
  EXPECT_TRUE(same_modes(after, before));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  close(line);
}

// linktest with its standard output on a terminal and the keys from
// /dev/null: what the terminal shows (line ends as LF again) and how it ended.
struct TerminalOutput {
  std::string shown;
  std::optional<int> status;
};

TerminalOutput run_with_output_on_a_terminal(const std::vector<std::string>& args) {
  TerminalOutput result;
  int master = -1, terminal = -1;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return result;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(terminal, F_SETFD, FD_CLOEXEC);
  std::vector<std::string> arg_strings{LINKTEST_BIN};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(terminal, 1);
    dup2(null, 2);
    execv(LINKTEST_BIN, argv.data());
    _exit(127);
  }
  close(terminal);
  // The far end reads EIO once the program has closed its terminal.
  const auto deadline = Clock::now() + 20s;
  pollfd readable{master, POLLIN, 0};
  while (Clock::now() < deadline && poll(&readable, 1, 1000) >= 0) {
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    result.shown.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) result.status = status;
  for (std::size_t at; (at = result.shown.find("\r\n")) != std::string::npos;)
    result.shown.erase(at, 1);
  return result;
}

// The texts end without a line end (a pipe or a file gets them so); on a
// terminal the run ends with one, so that the shell's prompt starts a line.
TEST(LinktestOnAConsole, RunEndsItsLastLineOnATerminal) {
  std::vector<std::string> args = test_support::good_terminal();
  args.insert(args.begin(), {MARBOLIN_SIM_BIN, "--no-pacing"});
  ChildProcess sim({args, {}, std::nullopt, "/dev/null"});
  const auto far_end = sim.read_line(5s);
  ASSERT_TRUE(far_end);
  const TerminalOutput whole = run_with_output_on_a_terminal({*far_end});
  ASSERT_TRUE(whole.status);
  EXPECT_TRUE(WIFEXITED(*whole.status) && WEXITSTATUS(*whole.status) == 0);
  EXPECT_EQ(whole.shown, test_support::expected_good_session() + "\n");

  // Ended early by a port that cannot be opened.
  const TerminalOutput early = run_with_output_on_a_terminal({"/nonexistent/ttyS9"});
  ASSERT_TRUE(early.status);
  EXPECT_TRUE(WIFEXITED(*early.status) && WEXITSTATUS(*early.status) == 1);
  EXPECT_TRUE(early.shown.ends_with("\nInizializzazione porta seriale **************"
                                    "\nErrore di funzione: -3\n")) << early.shown;
}

}  // namespace
