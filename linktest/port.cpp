#include "port.h"

#include <string_view>

#include "link_state.h"
#include "trace.h"

Regs in_regs;
Regs out_regs;
std::int16_t first_byte_pending = 0;
const double poll_limit = 5000.0;

namespace {

constexpr std::int32_t send_budget_ms = 200;
constexpr std::int32_t first_byte_budget_ms = 300;
// More than any reply frame: a terminal that keeps talking cannot hold us here.
constexpr int discard_limit = 256;
// How long the line must stay quiet after a failed transaction. 20 ms is
// longer than the gaps in a reply (a character takes 2 ms at 4800 baud; USB
// adapters deliver in bursts some 16 ms apart) and keeps a silent terminal's
// run within a tenth of its time-outs; a terminal seen answering late
// gets the first-byte wait again for its stale reply to come and go.
constexpr std::int32_t quiet_ms = 20;
constexpr std::int32_t quiet_after_late_replies_ms = 300;
constexpr std::int32_t settle_limit_ms = 2000;

void int14(std::uint8_t function, std::uint16_t dx) {
  in_regs.ah = function;
  in_regs.dx = dx;
  link_state().bios->call(in_regs, out_regs);
}

void int14(std::uint8_t function, std::uint8_t al, std::uint16_t dx) {
  in_regs.al = al;
  int14(function, dx);
}

enum class Wait { nothing_yet, ready, overrun, timed_out };

// One status poll; an overrun is reported before the data it may have spoilt.
Wait poll_receiver(std::int16_t index) {
  const std::uint8_t status = line_status(index);
  if (status & bios::overrun_error) return Wait::overrun;
  if (status & bios::data_ready) return Wait::ready;
  return Wait::nothing_yet;
}

Wait wait_first_byte(std::int16_t index) {
  const std::int32_t deadline = deadline_ms(first_byte_budget_ms);
  while (!deadline_passed(deadline)) {
    const Wait outcome = poll_receiver(index);
    if (outcome != Wait::nothing_yet) return outcome;
  }
  return Wait::timed_out;
}

Wait wait_next_byte(std::int16_t index) {
  double polls_left = poll_limit;
  for (;;) {
    const double taken = polls_left;
    polls_left -= 1.0;
    if (taken == 0.0) return Wait::timed_out;
    const Wait outcome = poll_receiver(index);
    if (outcome != Wait::nothing_yet) return outcome;
  }
}

// Line format bytes of BIOS function 0: 7 data bits, even parity, 1 stop bit.
std::uint8_t line_format(std::int16_t speed) {
  switch (speed) {
    case 1: return 0x9A;
    case 2: return 0xBA;
    case 3: return 0xDA;
    case 4: return 0xFA;
    default: return 0;
  }
}

// Bytes dropped from the line, written to the trace as one line.
class Dropped {
 public:
  Dropped() = default;
  Dropped(const Dropped&) = delete;
  Dropped& operator=(const Dropped&) = delete;
  ~Dropped() {
    if (total_ > 0 && tracing())
      trace_dropped(std::string_view(bytes_, static_cast<std::size_t>(kept_)), total_ > kept_);
  }
  // Receives one byte and forgets it.
  void drop(std::int16_t index) {
    int14(bios::receive_char, static_cast<std::uint16_t>(index));
    if (kept_ < static_cast<int>(sizeof bytes_)) bytes_[kept_++] = static_cast<char>(out_regs.al);
    ++total_;
  }
  int total() const { return total_; }

 private:
  char bytes_[256];
  int kept_ = 0;
  int total_ = 0;
};

}  // namespace

std::int16_t port_init(std::int16_t port, std::int16_t speed) {
  if (port < 1 || port > 2) return -1;
  if (speed < 1 || speed > 4) return -2;
  out_regs.carry = false;
  int14(bios::init_port, line_format(speed), static_cast<std::uint16_t>(port - 1));
  // The returned line status says nothing about the set-up; only the carry does.
  return out_regs.carry ? -3 : 0;
}

std::int16_t send_byte(std::int16_t index, char ch) {
  const std::int32_t deadline = deadline_ms(send_budget_ms);
  for (;;) {
    if (deadline_passed(deadline)) return -1;
    if (line_status(index) & bios::transmitter_ready) break;
  }
  int14(bios::send_char, static_cast<std::uint8_t>(ch), static_cast<std::uint16_t>(index));
  return (out_regs.ah & bios::timed_out) ? -2 : 0;
}

std::int16_t recv_byte(std::int16_t index, char* out) {
  Wait outcome;
  if (first_byte_pending) {
    outcome = wait_first_byte(index);
    first_byte_pending = 0;
  } else {
    outcome = wait_next_byte(index);
  }
  if (outcome == Wait::timed_out) return -1;
  if (outcome == Wait::overrun) return -2;
  int14(bios::receive_char, static_cast<std::uint16_t>(index));
  if (out_regs.ah != 0) return -3;
  *out = static_cast<char>(out_regs.al);
  return 0;
}

std::uint8_t line_status(std::int16_t index) {
  int14(bios::port_status, static_cast<std::uint16_t>(index));
  return out_regs.ah;
}

int discard_input(std::int16_t index) {
  Dropped dropped;
  while (dropped.total() < discard_limit && (line_status(index) & bios::data_ready))
    dropped.drop(index);
  return dropped.total();
}

// Bytes that arrive once the line was found empty are a reply come late.
void settle_line(std::int16_t index) {
  LinkState& state = link_state();
  const std::int32_t give_up = deadline_ms(settle_limit_ms);
  auto quiet = [&state] { return state.late_replies_seen ? quiet_after_late_replies_ms : quiet_ms; };
  std::int32_t quiet_until = deadline_ms(quiet());
  bool found_empty = false;
  Dropped dropped;
  while (!deadline_passed(quiet_until) && !deadline_passed(give_up)) {
    if (!(line_status(index) & bios::data_ready)) {
      found_empty = true;
      continue;
    }
    dropped.drop(index);
    if (found_empty) state.late_replies_seen = true;
    quiet_until = deadline_ms(quiet());
  }
}

void reply_out_of_step(std::int16_t index) {
  link_state().late_replies_seen = true;
  settle_line(index);
}

std::int32_t ms_clock() { return link_state().clock->now_ms(); }

// Deadlines wrap like the 32-bit counts they are.
std::int32_t deadline_ms(std::int32_t ms) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms_clock()) +
                                   static_cast<std::uint32_t>(ms));
}

std::int32_t deadline_s(std::int32_t s) {
  return deadline_ms(static_cast<std::int32_t>(static_cast<std::uint32_t>(s) * 1000u));
}

bool deadline_passed(std::int32_t deadline) { return ms_clock() >= deadline; }
