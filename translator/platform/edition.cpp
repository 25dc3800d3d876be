#include <ctime>
#include <string>

#include "console.h"

// KALDO_SOURCE_DATE_EPOCH is defined by the build when SOURCE_DATE_EPOCH was
// set at configure time; the compiler's own __DATE__ and __TIME__ follow
// SOURCE_DATE_EPOCH when it is set at build time.
#ifdef KALDO_SOURCE_DATE_EPOCH

namespace {
std::string epoch_text() { return time_text(static_cast<std::time_t>(KALDO_SOURCE_DATE_EPOCH), true); }
}  // namespace

// "Www Mmm dd hh:mm:ss yyyy": the time from position 11, the date from
// the month, the day and the year.
std::string build_time_text() { return epoch_text().substr(11, 8); }
std::string build_date_text() {
  std::string text = epoch_text();
  return text.substr(4, 7) + text.substr(20, 4);
}

#else

std::string build_time_text() { return __TIME__; }

std::string build_date_text() {
  // The compiler's date reads "Mmm dd yyyy" with a blank before a one-digit day.
  std::string date = __DATE__;
  if (date.size() > 4 && date[4] == ' ') date[4] = '0';
  return date;
}

#endif
