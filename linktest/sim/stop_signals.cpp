/*
 * Lets signals end waits without disturbing other work. The stop signals are blocked in normal
 * running and let through only inside ppoll, where a handler records them in two flags that the
 * waiting loops check. Installation must come before the first wait, because it fills the mask
 * that the waits use.
 */
#include "stop_signals.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

namespace sim {
namespace {

volatile std::sig_atomic_t stop_flag = 0;
volatile std::sig_atomic_t last_signal = 0;
sigset_t mask_while_waiting;

void on_stop_signal(int sig) {
  stop_flag = 1;
  last_signal = sig;
}

// Splits the span because tv_nsec must stay below one second: 1500 ms become 1 s and 500000000 ns.
timespec to_timespec(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<time_t>(seconds.count()),
          static_cast<long>((span - seconds).count())};
}

// ppoll with the stop signals let through for the duration of the wait.
int wait_unblocked(pollfd* fds, nfds_t count, const timespec* timeout) {
  // ppoll swaps the mask and starts waiting in one atomic step. A signal that arrives after the
  // caller's flag check stays pending until then and still cuts the wait short.
  return ppoll(fds, count, timeout, &mask_while_waiting);
}

}  // namespace

void install_stop_signals(bool children_end_waits) {
  std::vector<int> signals{SIGINT, SIGTERM, SIGHUP};
  if (children_end_waits) signals.push_back(SIGCHLD);
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : signals) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &mask_while_waiting);
  // Removed explicitly, in case the process was started with them already blocked.
  for (int sig : signals) sigdelset(&mask_while_waiting, sig);

  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NOCLDSTOP;  // a child stopped by Ctrl-Z has not ended
  for (int sig : signals) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed log pipe must not kill the line
}

bool stop_requested() { return stop_flag != 0; }

int stop_signal() { return last_signal; }

WaitResult wait_until_ready(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd watched{fd, events, 0};
  const timespec span = to_timespec(timeout);
  while (!stop_requested()) {
    const int ready = wait_unblocked(&watched, 1, timeout.count() < 0 ? nullptr : &span);
    if (ready > 0) return WaitResult::ready;
    if (ready == 0) return WaitResult::timed_out;
    if (errno != EINTR) return WaitResult::ready;  // the read or write reports the error
  }
  return WaitResult::stopped;
}

bool sleep_until(std::chrono::steady_clock::time_point when) {
  while (!stop_requested()) {
    // Worked out afresh on each round, so an early wake-up does not lengthen the sleep.
    const auto left = when - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return true;
    const timespec span = to_timespec(left);
    wait_unblocked(nullptr, 0, &span);
  }
  return false;
}

}  // namespace sim
