// SIGINT, SIGTERM and SIGHUP end the simulator cleanly. They are blocked
// except while it waits, so that every wait can be cut short by them and
// nothing else is interrupted half way.
#pragma once

#include <chrono>

namespace sim {

// With children_end_waits, a child that ends stops the waits too (SIGCHLD).
void install_stop_signals(bool children_end_waits = false);

bool stop_requested();
// The stop signal that came last (SIGCHLD for a child that ended); 0 for none.
int stop_signal();

enum class WaitResult { ready, timed_out, stopped };

// Waits until fd is ready for the poll events given (or has hung up), the
// timeout, or a stop signal. A negative timeout waits without end.
WaitResult wait_until_ready(int fd, short events, std::chrono::milliseconds timeout);

// Sleeps until the given time; false when a stop signal came first.
bool sleep_until(std::chrono::steady_clock::time_point when);

}  // namespace sim
