/*
 * Implements the console on POSIX standard streams and formats times. Formatted output goes
 * through the virtual write, so a subclass can capture it. The key wait shares the saved terminal
 * settings with its signal handler, which is why they live at file scope.
 */
#include "console.h"
#include "format_text.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

void Console::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = format_text(fmt, ap);
  va_end(ap);
  if (!text.empty()) write(text);
}

StdConsole::StdConsole() { shows_terminal_ = ::isatty(STDOUT_FILENO) == 1; }

void StdConsole::write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void StdConsole::flush() { std::fflush(stdout); }

void Console::warn(const std::string& line) {
  // Asked once, at the first warning, and kept for the rest of the run.
  static const bool errors_on_terminal = ::isatty(STDERR_FILENO) == 1;
  std::fflush(stdout);  // so that the line follows what the screen shows
  std::string_view shown(line.c_str());  // up to a NUL, as printf would stop
  std::string text;
  if (errors_on_terminal)
    append_for_terminal(text, shown);
  else
    text = shown;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

namespace {

// The terminal settings in force before the key wait, restored on every way
// out of it: the normal return and the signals that end the program.
struct termios saved_tty;
// Set only while saved_tty holds settings to put back, so restore_tty does nothing at other times.
// The signal handler reads it, hence the type.
volatile sig_atomic_t tty_is_raw = 0;

void restore_tty() {
  if (tty_is_raw) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_tty);
    tty_is_raw = 0;
  }
}

void restore_and_reraise(int sig) {
  restore_tty();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

// Without a terminal, one byte is read and no settings change; end of input or a read error also
// returns.
void StdConsole::wait_key() {
  std::fflush(stdout);
  unsigned char key;
  if (!::isatty(STDIN_FILENO)) {
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    return;
  }
  // Saved before the handlers go in, since they restore from it.
  if (::tcgetattr(STDIN_FILENO, &saved_tty) != 0) return;
  struct sigaction old[4], act;
  std::memset(&act, 0, sizeof act);
  act.sa_handler = restore_and_reraise;
  for (int i = 0; i < 4; ++i) ::sigaction(kEndingSignals[i], &act, &old[i]);
  struct termios raw = saved_tty;
  // Without ICANON a key arrives before Enter is pressed. ISIG is untouched, so Ctrl-C still
  // raises SIGINT.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSAFLUSH drops keys typed ahead, so an earlier keystroke cannot end the wait.
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) tty_is_raw = 1;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  // The terminal is restored before the old handlers return, so a signal in between finds it
  // already in order.
  restore_tty();
  for (int i = 0; i < 4; ++i) ::sigaction(kEndingSignals[i], &old[i], nullptr);
}

std::string time_text(std::time_t when, bool utc) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm tm;
  bool converted = utc ? ::gmtime_r(&when, &tm) != nullptr : ::localtime_r(&when, &tm) != nullptr;
  // A failed conversion prints as "Sun Jan 00 00:00:00 1900".
  if (!converted) std::memset(&tm, 0, sizeof tm);
  char text[64];
  // Fixed widths matter: the build time and date may be cut from this text by position.
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", kDays[tm.tm_wday % 7],
                kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                (tm.tm_year + 1900) % 10000);
  return text;
}
