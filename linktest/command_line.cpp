/*
 * Turns the arguments into one CommandLine and supplies the texts the program prints about itself.
 * Parsing is a single pass from left to right that returns at the first help or version option or
 * the first error, so the order of the arguments decides which one is reported.
 */
#include "command_line.h"

#ifndef LINKTEST_VERSION
// Has to be a string literal, since version_text joins it to its neighbours at compile time.
#define LINKTEST_VERSION "unknown"
#endif

CommandLine parse_command_line(std::span<const std::string_view> args) {
  CommandLine line;
  bool options_ended = false;
  for (const std::string_view arg : args) {
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // A lone "-" is too short to be an option and is taken as a device name; after "--" even "-x"
    // is one.
    if (!options_ended && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--help" || arg == "-h") return {CommandLine::Action::help, {}, {}};
      if (arg == "--version") return {CommandLine::Action::version, {}, {}};
      return {CommandLine::Action::usage_error, {}, "unknown option " + std::string(arg)};
    }
    // Empty names are refused below, so a non-empty device means one was already given.
    if (!line.device.empty())
      return {CommandLine::Action::usage_error, {}, "more than one device given"};
    if (arg.empty()) return {CommandLine::Action::usage_error, {}, "empty device name"};
    line.device = arg;
  }
  return line;
}

std::string usage_text() { return "Usage: linktest [DEVICE]\n       linktest --help | --version\n"; }

std::string help_text() {
  return usage_text() + R"(
Tests the serial link to a MARBOLIN terminal with address 1 on COM1: link
initialisation, status, clock, both display lines, a card read, a keyboard
read, both pumps and a reset, in a fixed order, with a key press between
groups of steps. The line runs at 4800 baud, 7 data bits, even parity, 1 stop
bit.

COM1 is DEVICE when one is given (for example /dev/ttyUSB0); otherwise the
device named by LINKTEST_COM1; otherwise /dev/ttyS0.

Environment:
  LINKTEST_COM1    the device of COM1 when no DEVICE is given
  LINKTEST_TRACE   a file to which one line is appended for every frame sent
                   and every reply collected (time, bytes, decoded fields)

Exit codes:
  0  every step succeeded
  1  a step reported an error ("Errore di funzione"), the port could not
     be set up, or the terminal did not acknowledge the reset (the screen
     shows the reset as done; standard error says it was not)
  2  a usage error; nothing was opened

Options:
  -h, --help       this text
      --version    the program's version
)";
}

std::string version_text() { return "linktest " LINKTEST_VERSION "\n"; }
