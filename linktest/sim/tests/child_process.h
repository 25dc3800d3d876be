// A program started by a test: standard input fed from a string (or
// /dev/null), standard output on a pipe, standard error to a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  struct Setup {
    std::vector<std::string> argv;
    std::vector<std::string> extra_env;  // NAME=value, added to the test's environment
    std::optional<std::string> stdin_bytes;  // none: /dev/null
    std::string stderr_path;  // empty: inherited; "&1": the pipe of standard output
  };

  explicit ChildProcess(const Setup& setup);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // a child still running is killed and reaped

  // The next line of standard output without its newline; none at end of
  // output or when the time runs out.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Everything up to the end of standard output; `complete` false when the
  // time ran out first.
  std::string read_all(std::chrono::milliseconds timeout, bool& complete);
  // The exit status (as from waitpid), or none when still running at the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void send_signal(int sig) const;
  // Closes our end of its standard output: its next write meets a broken pipe.
  void close_output();
  pid_t pid() const { return pid_; }

 private:
  enum class ReadResult { data, end, timed_out };
  // Appends what standard output holds before the deadline to pending_.
  ReadResult read_more(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
  std::optional<int> status_;
};

// Whether STATUS (as from waitpid) is a normal exit with CODE; none (still
// running) is not.
bool exited_with(const std::optional<int>& status, int code);
bool exited_with_zero(const std::optional<int>& status);

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

// A fresh file name in a folder of the test process's own, removed with
// everything in it when the process ends.
std::string temp_path(const std::string& name);

}  // namespace test_support
