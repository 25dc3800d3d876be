// linktest: interactive test of the serial link to a MARBOLIN terminal.
#include <iostream>

#include "platform/clock.h"
#include "platform/int14_termios.h"
#include "platform/key_wait.h"
#include "platform/trace_file.h"
#include "port.h"
#include "sequence.h"
#include "trace.h"

int main() {
  MonotonicClock clock;
  TermiosInt14 serial(device_from_env("LINKTEST_COM1", "/dev/ttyS0"),
                      device_from_env("LINKTEST_COM2", "/dev/ttyS1"), std::cerr);
  port_bind(serial, clock);
  const auto trace = open_trace_from_env("LINKTEST_TRACE", std::cerr);
  trace_to(trace.get());
  ConsoleKeyWait keys;
  const int exit_code = run_sequence(std::cout, keys);
  trace_to(nullptr);
  return exit_code;
}
