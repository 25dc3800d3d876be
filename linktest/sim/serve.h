// The simulator's main loop: requests in, replies out, all of it logged.
#pragma once

#include "line.h"
#include "options.h"

namespace sim {

// The terminal's own address: terminal 1.
inline constexpr char terminal_address = '1';
// The tail byte of every reply; the tester does not look at it.
inline constexpr char reply_tail = '0';

// Serves the line until the peer closes it or a stop signal comes. Returns
// the exit code: 0 for those two ends, 1 when the line fails.
int serve(Line& line, const Options& options);

}  // namespace sim
