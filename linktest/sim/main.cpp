// marbolin-sim: a stand-in for the MARBOLIN terminal on a serial line.
#include <cstdio>
#include <string_view>
#include <vector>

#include "line.h"
#include "options.h"
#include "serve.h"
#include "stop_signals.h"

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
  sim::install_stop_signals();
  try {
    sim::Line line = options.device.empty() ? sim::Line::open_pseudo_terminal()
                                            : sim::Line::open_device(options.device);
    // The first line tells the tester which device to open.
    std::printf("%s\n", line.far_end().c_str());
    std::fflush(stdout);
    return sim::serve(line, options);
  } catch (const sim::LineError& error) {
    std::fprintf(stderr, "marbolin-sim: %s\n", error.what());
    return 1;
  }
}
