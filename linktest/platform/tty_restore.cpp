#include "platform/tty_restore.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace {

struct Saved {
  volatile sig_atomic_t in_use = 0;
  volatile sig_atomic_t has_mode = 0;
  int fd = -1;
  termios settings{};
  termios mode{};  // what we applied last, for SIGCONT
};

Saved saved[4];
bool handlers_installed = false;
constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE};

// Only async-signal-safe calls in the handlers: tcsetattr, tcgetpgrp,
// getpgrp, sigaction, sigprocmask, raise.
void restore_all() {
  for (Saved& slot : saved)
    if (slot.in_use) tcsetattr(slot.fd, TCSANOW, &slot.settings);
}

void restore_and_end(int signal_number) {
  restore_all();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Back in the foreground: our modes again (a shell may have changed them).
void reapply_modes(int) {
  for (Saved& slot : saved)
    if (slot.in_use && slot.has_mode && tcgetpgrp(slot.fd) == getpgrp())
      tcsetattr(slot.fd, TCSANOW, &slot.mode);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction current{};
  sigaction(signal_number, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;  // e.g. started under nohup
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// Ctrl-Z: the terminal as we found it while stopped, then stop.
void stop_with_settings_back(int) {
  for (Saved& slot : saved)
    if (slot.in_use && slot.has_mode) tcsetattr(slot.fd, TCSANOW, &slot.settings);
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  std::raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until SIGCONT
  install(SIGTSTP, stop_with_settings_back);
  // An orphaned process group does not stop: our modes again all the same.
  reapply_modes(0);
}

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  for (int signal_number : ending_signals) install(signal_number, restore_and_end);
  install(SIGTSTP, stop_with_settings_back);
  install(SIGCONT, reapply_modes);
}

Saved* slot_of(int fd) {
  for (Saved& slot : saved)
    if (slot.in_use && slot.fd == fd) return &slot;
  return nullptr;
}

}  // namespace

void restore_on_signal(int fd, const termios& original) {
  install_handlers();
  forget_on_signal(fd);
  for (Saved& slot : saved) {
    if (slot.in_use) continue;
    slot.fd = fd;
    slot.settings = original;
    slot.has_mode = 0;
    slot.in_use = 1;
    return;
  }
}

void forget_on_signal(int fd) {
  for (Saved& slot : saved)
    if (slot.in_use && slot.fd == fd) slot.in_use = 0;
}

void apply_mode(int fd, const termios& mode) {
  if (Saved* slot = slot_of(fd)) {
    slot->has_mode = 0;
    slot->mode = mode;
    slot->has_mode = 1;
  }
  tcsetattr(fd, TCSANOW, &mode);
}
