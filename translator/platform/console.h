// The screen and keyboard of the translator: formatted output and the
// key wait after errors. Abstract so tests can capture the screen.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "terminal_text.h"

class Console {
 public:
  virtual ~Console() = default;
  virtual void write(const std::string& text) = 0;
  virtual void wait_key() = 0;  // one key, no echo; returns at end of input
  virtual void flush() {}       // what was written is on the screen
  // One line on standard error, the newline added: what lies behind an
  // error (a file name and a reason). On a terminal its control bytes are
  // shown as append_for_terminal shows them.
  virtual void warn(const std::string& line);
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Appends bytes echoed from the source or the command line to a text
  // for write: as they are, or on a terminal through append_for_terminal.
  void append_echoed(std::string& out, std::string_view bytes) const {
    if (shows_terminal_) {
      append_for_terminal(out, bytes);
    } else {
      out.append(bytes);
    }
  }
  bool shows_terminal() const { return shows_terminal_; }

 protected:
  bool shows_terminal_ = false;  // write reaches a terminal
};

// Standard output and the real keyboard.
class StdConsole : public Console {
 public:
  StdConsole();
  void write(const std::string& text) override;
  void wait_key() override;
  void flush() override;
};

// The 24-character time text "Www Mmm dd hh:mm:ss yyyy", day of the month
// in two digits with a leading zero, in local time or in UTC.
std::string time_text(std::time_t when, bool utc);
inline std::string local_time_text(std::time_t when) { return time_text(when, false); }

// The build time "hh:mm:ss" and date "Mmm dd yyyy" (two-digit day), from
// SOURCE_DATE_EPOCH in UTC when the program was configured with it
// (platform/edition.cpp).
std::string build_time_text();
std::string build_date_text();
