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

}  // namespace

void ConsoleKeyWait::wait_key() {
  termios original{};
  if (!isatty(fd_) || tcgetattr(fd_, &original) != 0) {
    char byte;
    read_some(fd_, &byte, 1);
    return;
  }
  const termios raw = key_mode(original);
  restore_on_signal(fd_, original);
  tcsetattr(fd_, TCSANOW, &raw);
  // One read takes a whole key, including the rest of an escape sequence.
  char key[16];
  read_some(fd_, key, sizeof key);
  tcsetattr(fd_, TCSANOW, &original);
  forget_on_signal(fd_);
}
