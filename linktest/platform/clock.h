// The millisecond clock of the link tester.
#pragma once

#include <cstdint>

class MsClock {
 public:
  virtual ~MsClock() = default;
  // Milliseconds since the clock was started.
  virtual std::int32_t now_ms() = 0;
};

// Counts on the monotonic clock, so that it never jumps back (at midnight, or
// when someone sets the time of day).
class MonotonicClock final : public MsClock {
 public:
  MonotonicClock();
  std::int32_t now_ms() override;

 private:
  std::int64_t start_ns_;
};
