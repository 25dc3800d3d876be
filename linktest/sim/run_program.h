// A program run on the simulator's line: "marbolin-sim -- linktest".
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sim {

// Starts program (searched in PATH) with LINKTEST_COM1 set to line_path, the
// signals a shell would give it and our standard streams. Throws LineError
// when it cannot be started.
pid_t start_program(const std::vector<std::string>& program, const std::string& line_path);

// Waits for it; its exit code, or 128 + the signal that ended it.
int wait_for_program(pid_t pid);

}  // namespace sim
