/*
 * Sets up signal handling before the run, then returns kaldo_run's result as the exit status.
 */
#include <cstdio>
#include <memory>

#include "driver.h"
#include "state.h"

int main(int argc, char** argv) {
  remove_outputs_on_interrupt();
  ignore_file_size_signal();
  StdConsole screen;
  auto state = std::make_unique<Translator>(screen);
  int code = kaldo_run(*state, argc, argv);
  std::fflush(stdout);
  return code;
}
