// Waiting for the operator's key between groups of steps.
#pragma once

#include <unistd.h>

class KeyWait {
 public:
  virtual ~KeyWait() = default;
  // Reads one key and ignores it.
  virtual void wait_key() = 0;
};

// On a terminal: one key press, without echo, in raw mode restored on the way
// out (also when a signal ends the program). Otherwise one byte; at end of
// input it returns at once.
class ConsoleKeyWait final : public KeyWait {
 public:
  explicit ConsoleKeyWait(int fd = STDIN_FILENO) : fd_(fd) {}
  void wait_key() override;

 private:
  int fd_;
};
