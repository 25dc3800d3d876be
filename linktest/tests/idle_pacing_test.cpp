// The pacing of idle status calls in the interrupt 14h stand-in: which calls
// look at the device, and how long each look may wait for input.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/idle_pacing.h"

namespace {

using namespace std::chrono_literals;
using Check = IdlePacing::Check;
using Pause = IdlePacing::Pause;
using Clock = IdlePacing::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

// The next call that looks at the device, after the ones answered from the last check.
Check next_check(IdlePacing& pacing, Clock::time_point now, bool output_pending = false) {
  for (int call = 0; call < IdlePacing::run_length; ++call) {
    const Check check = pacing.idle_call(now, output_pending);
    if (check.device) return check;
  }
  ADD_FAILURE() << "no check within a run";
  return {};
}

// A check that found nothing, as the stand-in reports it.
Check idle_check(IdlePacing& pacing, Clock::time_point now, bool output_pending = false) {
  const Check check = next_check(pacing, now, output_pending);
  pacing.found_nothing();
  return check;
}

TEST(IdlePacing, CallsAfterACheckAreAnsweredFromItUntilTheRunEnds) {
  IdlePacing pacing;
  EXPECT_TRUE(pacing.idle_call(t0, false).device);
  pacing.found_nothing();
  for (int call = 1; call < IdlePacing::run_length; ++call)
    EXPECT_FALSE(pacing.idle_call(t0, false).device) << "call " << call;
  EXPECT_TRUE(pacing.idle_call(t0, false).device);
}

TEST(IdlePacing, ASendOrAReceivedByteEndsTheRun) {
  IdlePacing pacing;
  idle_check(pacing, t0);
  pacing.byte_sent(t0);
  EXPECT_TRUE(pacing.idle_call(t0, false).device);
  pacing.found_nothing();
  pacing.byte_received(false);
  EXPECT_TRUE(pacing.idle_call(t0, false).device);
}

TEST(IdlePacing, StatusRightAfterASendAnswersAtOnceWithoutLookingAtTheInput) {
  IdlePacing pacing;
  pacing.byte_sent(t0);
  const Check check = pacing.idle_call(t0 + 3us, false);
  EXPECT_TRUE(check.device);
  EXPECT_FALSE(check.input);
  EXPECT_EQ(check.pause, Pause{0});
}

TEST(IdlePacing, AwaitedReplyIsCheckedJustAfterEveryTickFromTheSend) {
  constexpr Pause tick = IdlePacing::reply_tick;
  constexpr Pause margin = IdlePacing::tick_margin;
  IdlePacing pacing;
  pacing.byte_sent(t0);
  idle_check(pacing, t0 + 2us);  // the answer at once
  EXPECT_EQ(idle_check(pacing, t0 + 5us).pause, tick + margin - 5us);
  // Woken late: the next check still falls on the tick, so no delay adds up.
  EXPECT_EQ(idle_check(pacing, t0 + tick + margin + 100us).pause, tick - 100us);
  EXPECT_EQ(idle_check(pacing, t0 + 14 * tick + 750us).pause, tick + margin - 750us);
}

TEST(IdlePacing, AwaitedReplyFor300msTakesFifteenChecks) {
  IdlePacing pacing;
  pacing.byte_sent(t0);
  Clock::time_point now = t0;
  int checks = 0;
  while (now < t0 + 300ms) {
    now += idle_check(pacing, now).pause + 60us;  // a wake-up's lateness
    ++checks;
  }
  EXPECT_EQ(checks, 1 + 15);  // the answer at once, then one check a tick
  EXPECT_LE(now, t0 + 300ms + IdlePacing::tick_margin + 60us);
}

TEST(IdlePacing, FirstCheckAfterAReceivedByteWaitsForTheNextOne) {
  IdlePacing pacing;
  pacing.byte_received(false);
  const Check first = idle_check(pacing, t0);
  EXPECT_TRUE(first.input);
  EXPECT_EQ(first.pause, IdlePacing::first_pause);
  EXPECT_EQ(idle_check(pacing, t0).pause, IdlePacing::regular_pause);
}

TEST(IdlePacing, FirstCheckAfterTheEndOfAFrameDoesNotWait) {
  for (auto setup : {+[](IdlePacing& p) { p.byte_received(true); }, +[](IdlePacing& p) { p.reset(); }}) {
    IdlePacing pacing;
    setup(pacing);
    const Check first = idle_check(pacing, t0);
    EXPECT_TRUE(first.input);
    EXPECT_EQ(first.pause, Pause{0});
    EXPECT_EQ(idle_check(pacing, t0).pause, IdlePacing::regular_pause);
  }
}

TEST(IdlePacing, PendingOutputShortensEveryWait) {
  IdlePacing pacing;
  pacing.byte_sent(t0);
  idle_check(pacing, t0, true);
  EXPECT_EQ(idle_check(pacing, t0, true).pause, IdlePacing::output_pause);
  pacing.byte_received(false);
  EXPECT_EQ(idle_check(pacing, t0, true).pause, IdlePacing::output_pause);
  EXPECT_EQ(idle_check(pacing, t0, true).pause, IdlePacing::output_pause);
}

// The poll budget between reply bytes: 5000 idle calls after a byte.
TEST(IdlePacing, FiveThousandPollsAfterAByteWaitAboutHalfASecond) {
  IdlePacing pacing;
  pacing.byte_received(false);
  Pause waited{0};
  int checks = 0;
  for (int call = 0; call < 5000; ++call) {
    const Check check = pacing.idle_call(t0, false);
    if (!check.device) continue;
    waited += check.pause;
    ++checks;
    pacing.found_nothing();
  }
  EXPECT_EQ(checks, 5000 / IdlePacing::run_length);
  EXPECT_GE(waited, 400ms);
  EXPECT_LE(waited, 600ms);
}

}  // namespace
