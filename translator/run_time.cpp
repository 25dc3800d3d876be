/*
 * Settles one time per run in the Translator, from the environment or, failing that, from the
 * clock at the first request, so every later text shows the same second.
 */
#include "run_time.h"

#include <cstdlib>
#include <string_view>

#include "state.h"

namespace {

constexpr long long kLastSecondOfYear9999 = 253402300799LL;  // 9999-12-31 23:59:59 UTC

bool parse_epoch(std::string_view text, long long* value) {
  // Twelve digits are as many as the limit has, so v stays below 10^12 and cannot overflow;
  // leading zeros count too.
  if (text.empty() || text.size() > 12) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > kLastSecondOfYear9999) return false;
  *value = v;
  return true;
}

}  // namespace

bool take_source_date_epoch(Translator& t, std::string* refused) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return true;
  long long value = 0;
  if (!parse_epoch(text, &value)) {
    *refused = text;
    return false;
  }
  t.run_time = static_cast<std::time_t>(value);
  t.run_time_fixed = true;
  t.run_time_utc = true;
  return true;
}

std::string run_time_text(Translator& t) {
  // A flag, not run_time itself, tells whether the time is set, since an epoch of 0 is valid.
  if (!t.run_time_fixed) {
    t.run_time = t.clock();
    t.run_time_fixed = true;
  }
  t.ltime = static_cast<int32_t>(t.run_time);
  return time_text(t.run_time, t.run_time_utc);
}
