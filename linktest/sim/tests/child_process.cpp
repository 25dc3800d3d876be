/*
 * Starts a child with posix_spawn, its output on a pipe, and lets a test read that output and
 * collect the exit status under time limits. Both readers go through read_more, which collects
 * bytes in pending_, so text left over by read_line is still there for read_all. The wait status
 * is kept in status_ once the child is reaped, and from then on neither a signal nor a second
 * waitpid goes to that pid. Small helpers judge a status, read files and name temporary ones.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "test_files.h"

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged. The closing null is how exec finds the end of argv and envp.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const Setup& setup) {
  int out[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 lose the
  // flag and survive. Without it the child would hold the write end of its own input and never see
  // that input end.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);

  // Standard input is a pipe, as when the tester is fed from another program.
  int in[2] = {-1, -1};
  if (setup.stdin_bytes) {
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (setup.stderr_path == "&1")
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  else if (!setup.stderr_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, setup.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<std::string> argv = setup.argv;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), setup.extra_env.begin(), setup.extra_env.end());
  const int failed = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr,
                                 c_strings(argv).data(), c_strings(env).data());
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, reading would never meet end of output, even
  // after the child had exited.
  close(out[1]);
  stdout_fd_ = out[0];
  if (setup.stdin_bytes) {
    close(in[0]);
    // The few key bytes fit the pipe buffer: write them all, then end the input.
    const std::string& bytes = *setup.stdin_bytes;
    [[maybe_unused]] const ssize_t written = write(in[1], bytes.data(), bytes.size());
    close(in[1]);
  }
  // posix_spawn returns the error number itself, 0 for success.
  if (failed != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

ChildProcess::~ChildProcess() {
  // A pid that has been reaped may already belong to another process, hence the check of status_.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

ChildProcess::ReadResult ChildProcess::read_more(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The remainder is cut to whole milliseconds, so less than 1 ms left counts as timed out.
  if (left.count() <= 0) return ReadResult::timed_out;
  pollfd watched{stdout_fd_, POLLIN, 0};
  // poll also wakes for a hang-up that was not asked for; the read then returns 0, which becomes
  // end.
  if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) return ReadResult::timed_out;
  char buffer[4096];
  const ssize_t count = read(stdout_fd_, buffer, sizeof buffer);
  if (count <= 0) return ReadResult::end;
  pending_.append(buffer, static_cast<std::size_t>(count));
  return ReadResult::data;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Buffered text is searched before any reading: after "a\nb" arrives, this call returns "a"
    // and "b" stays in pending_. A last line without a newline is not returned here but left for
    // read_all.
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    if (read_more(deadline) != ReadResult::data) return std::nullopt;
  }
}

std::string ChildProcess::read_all(std::chrono::milliseconds timeout, bool& complete) {
  const auto deadline = Clock::now() + timeout;
  ReadResult result;
  while ((result = read_more(deadline)) == ReadResult::data) {
  }
  complete = result == ReadResult::end;
  // On a time-out too, what has arrived is handed over and pending_ is emptied, so a later call
  // does not repeat it.
  return std::exchange(pending_, {});
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    // WNOHANG makes this a check that does not block, repeated about every 10 ms. It comes before
    // the deadline test, so even a zero timeout looks once.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void ChildProcess::close_output() {
  if (stdout_fd_ >= 0) close(stdout_fd_);
  // Marks the descriptor as gone, so the destructor does not close a number that may have been
  // reused.
  stdout_fd_ = -1;
}

void ChildProcess::send_signal(int sig) const {
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

bool exited_with(const std::optional<int>& status, int code) {
  // A child killed by a signal fails WIFEXITED and so matches no code, not even 0.
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

bool exited_with_zero(const std::optional<int>& status) { return exited_with(status, 0); }

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string temp_path(const std::string& name) {
  // Made on the first call and shared by later ones; the counter keeps equal names apart, as in
  // "1-sim.log" and "2-sim.log".
  static const tremic_test::ProcessFolder dir("marbolin-sim-test");
  static int counter = 0;
  return (dir.path() / (std::to_string(++counter) + "-" + name)).string();
}

}  // namespace test_support
