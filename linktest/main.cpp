// linktest: interactive test of the serial link to a MARBOLIN terminal.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string_view>
#include <string>
#include <vector>

#include "command_line.h"
#include "link_state.h"
#include "platform/clock.h"
#include "platform/int14_termios.h"
#include "platform/key_wait.h"
#include "platform/problem_stream.h"
#include "platform/trace_file.h"
#include "sequence.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const CommandLine command = parse_command_line(args);
  switch (command.action) {
    case CommandLine::Action::help:
      std::fputs(help_text().c_str(), stdout);
      return exit_all_ok;
    case CommandLine::Action::version:
      std::fputs(version_text().c_str(), stdout);
      return exit_all_ok;
    case CommandLine::Action::usage_error:
      std::fprintf(stderr, "linktest: %s\n%s", command.error.c_str(), usage_text().c_str());
      return exit_usage;
    case CommandLine::Action::run:
      break;
  }
  const std::string com1 =
      command.device.empty() ? device_from_env("LINKTEST_COM1", "/dev/ttyS0") : command.device;
  ProblemStream problems;
  MonotonicClock clock;
  TermiosInt14 serial(com1, device_from_env("LINKTEST_COM2", "/dev/ttyS1"), problems);
  const auto trace = open_trace_from_env("LINKTEST_TRACE", problems);
  const LinkBinding bound(serial, clock, trace.get());
  ConsoleKeyWait keys;
  // The last text ends without a line end: on a terminal the shell's prompt
  // would land on it. A pipe or a file gets the texts alone.
  const int code = run_sequence(std::cout, keys, problems, isatty(STDOUT_FILENO) == 1);
  std::cout.flush();
  return code;
}
