// Waiting for the operator's key between groups of steps.
#pragma once

#include <termios.h>
#include <unistd.h>

class KeyWait {
 public:
  virtual ~KeyWait() = default;
  // Reads one key and ignores it.
  virtual void wait_key() = 0;
};

// On a terminal: no echo for as long as it lives, so that keys typed while a
// command runs do not land in the screen texts; each wait drops what was
// typed before it and takes one key press in raw mode. The settings come
// back at the end, on a signal that ends the program, while it is stopped
// (Ctrl-Z), and are applied again when it continues. Not on a terminal: one
// byte; at end of input it returns at once.
class ConsoleKeyWait final : public KeyWait {
 public:
  explicit ConsoleKeyWait(int fd = STDIN_FILENO);
  ~ConsoleKeyWait() override;
  ConsoleKeyWait(const ConsoleKeyWait&) = delete;
  ConsoleKeyWait& operator=(const ConsoleKeyWait&) = delete;
  void wait_key() override;

 private:
  int fd_;
  bool terminal_ = false;
  termios original_{};
};
