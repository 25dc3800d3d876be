#include "platform/key_wait.h"

#include <poll.h>
#include <termios.h>

#include <cerrno>

#include "platform/tty_restore.h"

namespace {

// 0 at end of input or on an error that will not go away.
ssize_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return 0;
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, -1) < 0 && errno != EINTR) return 0;
  }
}

termios key_mode(termios settings) {
  // Ctrl-C keeps its meaning: the operator can still end the test.
  settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  settings.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// Between key waits: as found, without echo.
termios quiet_mode(termios settings) {
  settings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  return settings;
}

}  // namespace

ConsoleKeyWait::ConsoleKeyWait(int fd) : fd_(fd) {
  terminal_ = isatty(fd_) && tcgetattr(fd_, &original_) == 0;
  if (!terminal_) return;
  restore_on_signal(fd_, original_);
  apply_mode(fd_, quiet_mode(original_));
}

ConsoleKeyWait::~ConsoleKeyWait() {
  if (!terminal_) return;
  tcsetattr(fd_, TCSANOW, &original_);
  forget_on_signal(fd_);
}

void ConsoleKeyWait::wait_key() {
  if (!terminal_) {
    char byte;
    read_some(fd_, &byte, 1);
    return;
  }
  tcflush(fd_, TCIFLUSH);  // keys typed before the prompt do not count
  apply_mode(fd_, key_mode(original_));
  // One read takes a whole key, including the rest of an escape sequence.
  char key[16];
  read_some(fd_, key, sizeof key);
  apply_mode(fd_, quiet_mode(original_));
}
