#include "platform/tty_restore.h"

#include <signal.h>

#include <csignal>

namespace {

struct Saved {
  volatile sig_atomic_t in_use = 0;
  int fd = -1;
  termios settings{};
};

Saved saved[4];
bool handlers_installed = false;
constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// Only async-signal-safe calls here: tcsetattr, signal, raise.
void restore_and_end(int signal_number) {
  for (Saved& slot : saved)
    if (slot.in_use) tcsetattr(slot.fd, TCSANOW, &slot.settings);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  for (int signal_number : ending_signals) {
    struct sigaction current{};
    sigaction(signal_number, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;  // e.g. started under nohup
    struct sigaction handler{};
    handler.sa_handler = restore_and_end;
    sigemptyset(&handler.sa_mask);
    sigaction(signal_number, &handler, nullptr);
  }
}

}  // namespace

void restore_on_signal(int fd, const termios& original) {
  install_handlers();
  forget_on_signal(fd);
  for (Saved& slot : saved) {
    if (slot.in_use) continue;
    slot.fd = fd;
    slot.settings = original;
    slot.in_use = 1;
    return;
  }
}

void forget_on_signal(int fd) {
  for (Saved& slot : saved)
    if (slot.in_use && slot.fd == fd) slot.in_use = 0;
}
