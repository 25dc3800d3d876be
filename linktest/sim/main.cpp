// marbolin-sim: a stand-in for the MARBOLIN terminal on a serial line.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "line.h"
#include "options.h"
#include "run_program.h"
#include "serve.h"
#include "stop_signals.h"

namespace {

// The log file (appended to), or -1 with a message on standard error.
int open_log(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) std::fprintf(stderr, "marbolin-sim: %s: %s\n", path.c_str(), std::strerror(errno));
  return fd;
}

// From here on the frame log (our standard error) goes to fd.
void log_to(int fd) {
  dup2(fd, STDERR_FILENO);
  close(fd);
}

int serve_alone(sim::Line& line, const sim::Options& options) {
  if (!options.log_path.empty()) {
    const int log = open_log(options.log_path);
    if (log < 0) return 1;
    log_to(log);
  }
  // The first line tells the tester which device to open.
  std::printf("%s\n", line.far_end().c_str());
  std::fflush(stdout);
  return sim::serve(line, options);
}

int serve_program(sim::Line& line, const sim::Options& options) {
  const int log = open_log(options.log_path.empty() ? "/dev/null" : options.log_path);
  if (log < 0) return 1;
  pid_t program = -1;
  try {
    program = sim::start_program(options.program, line.far_end());
  } catch (const sim::LineError& error) {
    std::fprintf(stderr, "marbolin-sim: %s\n", error.what());
    close(log);
    return 127;
  }
  log_to(log);
  sim::serve(line, options);
  // A stop signal for us is one for the program too; a child that ended needs none.
  if (sim::stop_signal() != 0 && sim::stop_signal() != SIGCHLD) kill(program, sim::stop_signal());
  return sim::wait_for_program(program);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  sim::Options options;
  try {
    options = sim::parse_options(args);
  } catch (const sim::UsageError& error) {
    std::fprintf(stderr, "marbolin-sim: %s\nTry 'marbolin-sim --help'.\n", error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(sim::help_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(sim::version_text().c_str(), stdout);
    return 0;
  }
  sim::install_stop_signals(!options.program.empty());
  try {
    sim::Line line = options.device.empty() ? sim::Line::open_pseudo_terminal()
                                            : sim::Line::open_device(options.device);
    return options.program.empty() ? serve_alone(line, options) : serve_program(line, options);
  } catch (const sim::LineError& error) {
    std::fprintf(stderr, "marbolin-sim: %s\n", error.what());
    return 1;
  }
}
