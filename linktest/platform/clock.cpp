/*
 * Measures elapsed milliseconds from a reading taken at construction.
 */
#include "platform/clock.h"

#include <time.h>

namespace {

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

MonotonicClock::MonotonicClock() : start_ns_(monotonic_ns()) {}

std::int32_t MonotonicClock::now_ms() {
  const std::int64_t elapsed_ms = (monotonic_ns() - start_ns_) / 1000000;
  // Keeps the low 32 bits: past 2^31 - 1 ms, about 24.8 days, the value turns negative.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(elapsed_ms));
}
