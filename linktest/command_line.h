// linktest's command line: an optional device for COM1, --help, --version.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  std::string device;  // COM1 given on the command line; empty: from the environment
  std::string error;   // for usage_error
};

CommandLine parse_command_line(std::span<const std::string_view> args);

std::string usage_text();
std::string help_text();
std::string version_text();

// Exit codes.
inline constexpr int exit_all_ok = 0;
inline constexpr int exit_step_failed = 1;
inline constexpr int exit_usage = 2;
