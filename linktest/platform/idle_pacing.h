// How the interrupt 14h stand-in paces status calls that find no input
// waiting. Every real look at the device costs system calls and, when it
// waits, a wake-up; its callers poll in tight loops: up to 5000 polls for each
// byte of a reply after the first, a 300 ms deadline for the first one.
//
// Most idle calls are therefore answered from the last real check, and the
// checks wait for input, ending the moment a byte arrives:
// - the status call right after a send answers at once, without a look at the
//   input: the sender wants to know whether the transmitter is free;
// - while a reply is awaited (after a send), a check comes every 20 ms,
//   counted from the send, so that a deadline of a whole number of such steps
//   after it (the 300 ms for a reply's first byte) is seen as soon as it
//   passes, and a silent line costs some fifty wake-ups a second;
// - the first check after a received byte waits up to 5 ms: the next byte of
//   a frame is due within a character time, so each byte costs one wake-up;
// - otherwise every twentieth idle call waits up to 2 ms, so that 5000 polls
//   last about half a second, the first right after the last byte of a frame
//   (ETX) not at all, since the caller then drops late input and sends;
// - while output is still going out no check waits longer than 0.5 ms, so
//   that a sender sees the transmitter free soon after it is.
#pragma once

#include <algorithm>
#include <chrono>

class IdlePacing {
 public:
  using Clock = std::chrono::steady_clock;
  using Pause = std::chrono::microseconds;
  static constexpr Pause regular_pause{2000};
  static constexpr Pause first_pause{5000};
  static constexpr Pause reply_tick{20000};
  static constexpr Pause tick_margin{200};  // the check comes just after the tick
  static constexpr Pause output_pause{500};
  static constexpr int run_length = 20;  // idle calls per real check

  struct Check {
    bool device;  // false: answer from the last check
    bool input;   // wait for input and read what came
    Pause pause;  // how long to wait for input
  };

  // What an idle status call does; output_pending while sent bytes may still
  // be on their way out.
  Check idle_call(Clock::time_point now, bool output_pending) {
    if (answers_left_ > 0) {
      --answers_left_;
      return {false, false, Pause{0}};
    }
    Check check{true, true, regular_pause};
    switch (after_) {
      case After::send:
        check = {true, false, Pause{0}};
        after_ = After::awaiting_reply;
        break;
      case After::awaiting_reply:
        check.pause = until_next_tick(now);
        break;
      case After::byte_in:
        check.pause = first_pause;
        after_ = After::idle;
        break;
      case After::frame_end:
        check.pause = Pause{0};
        after_ = After::idle;
        break;
      case After::idle:
        break;
    }
    if (output_pending) check.pause = std::min(check.pause, output_pause);
    return check;
  }

  // The check found no input: the next idle calls are answered from it.
  void found_nothing() { answers_left_ = run_length - 1; }

  void byte_sent(Clock::time_point now) {
    become(After::send);
    sent_at_ = now;
  }
  void byte_received(bool frame_end) { become(frame_end ? After::frame_end : After::byte_in); }
  void reset() { become(After::frame_end); }

 private:
  enum class After { frame_end, send, awaiting_reply, byte_in, idle };

  void become(After what) {
    after_ = what;
    answers_left_ = 0;
  }

  // From now to just after the next whole tick since the last send.
  Pause until_next_tick(Clock::time_point now) const {
    const auto since = now - sent_at_;
    const auto ticks = since < Clock::duration::zero() ? 0 : since / reply_tick;
    const Clock::time_point next = sent_at_ + (ticks + 1) * reply_tick + tick_margin;
    return std::chrono::ceil<Pause>(next - now);
  }

  After after_ = After::frame_end;
  int answers_left_ = 0;
  Clock::time_point sent_at_{};
};
