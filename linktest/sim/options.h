// The simulator's command line.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "faults.h"
#include "terminal.h"

namespace sim {

struct Options {
  Scenario scenario;
  Faults faults;
  bool pacing = true;
  std::string device;  // empty: open a new pseudo-terminal
  std::string log_path;  // empty: standard error (dropped when a program is run)
  std::vector<std::string> program;  // after "--": run on the line, with its arguments
  bool help = false;
  bool version = false;
};

// A command line that cannot be carried out; what() says why.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The longest reply data that fits the reply limit of the link (100 bytes a frame).
inline constexpr std::size_t max_reply_data = 93;

Options parse_options(std::span<const std::string_view> args);

std::string help_text();
std::string version_text();

}  // namespace sim
