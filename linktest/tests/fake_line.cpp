/*
 * Simulates a serial line and the terminal at its far end, driven entirely by the calls it
 * receives. Sent bytes build up in a frame from STX on, and an ETX hands that frame to the request
 * handler. A scripted terminal checks it and queues its reply on the same line before the send
 * returns. Time moves only in status calls, so a caller has to poll for time-outs to expire.
 */
#include "tests/fake_line.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::uint8_t xor_of(char address, std::string_view body) {
  std::uint8_t cs = static_cast<std::uint8_t>(0x02 ^ address);
  for (char c : body) cs ^= static_cast<std::uint8_t>(c);
  return cs;
}

// Low half first, each offset from '0' rather than written in hex: 0x65 gives "56", and 0x6A gives
// ":6".
std::string digits(std::uint8_t cs) {
  return {static_cast<char>('0' + cs % 16), static_cast<char>('0' + cs / 16)};
}

}  // namespace

void FakeLine::call(const Regs& in, Regs& out) {
  if (call_limit > 0 && ++calls > call_limit) std::abort();
  if (record) {
    functions += static_cast<char>('0' + in.ah);
    ports.push_back(in.dx);
  }
  // The status branch ORs bits into AH and relies on this reset. Since in is read afterwards, in
  // and out must be different objects.
  out = Regs{};
  switch (in.ah) {
    case 0:
      if (record) inits.push_back(in);
      out.ah = init_status;
      out.carry = init_fails;
      break;
    case 1:
      send(in, out);
      break;
    case 2:
      if (incoming.empty()) {
        out.ah = 0x80;
        break;
      }
      out.al = static_cast<std::uint8_t>(incoming.front().byte);
      out.ah = incoming.front().line_error;
      incoming.pop_front();
      break;
    case 3:
      status(out);
      break;
  }
}

void FakeLine::send(const Regs& in, Regs& out) {
  // Failed sends count too, so numbering stays in step with the caller's attempts.
  const bool fails = ++sends == failing_send;
  if (fails) {
    out.ah = 0x80;
    return;
  }
  if (record) sent += static_cast<char>(in.al);
  out.ah = send_status;
  if (on_send) on_send(static_cast<char>(in.al));
  if (in.al == 0x02) frame_.clear();
  frame_ += static_cast<char>(in.al);
  if (in.al == 0x03 && on_request) on_request(frame_);
}

void FakeLine::status(Regs& out) {
  clock_.now += ms_per_status;
  const bool stuck = stuck_before_send != 0 && sends + 1 == stuck_before_send;
  if (transmitter_ready && !stuck) out.ah |= 0x20;
  if (incoming.empty()) return;
  Incoming& next = incoming.front();
  // With idle_polls at 3, three status calls find nothing and the fourth shows data ready.
  // Function 2 ignores this delay.
  if (next.idle_polls > 0) {
    --next.idle_polls;
    return;
  }
  out.ah |= 0x01;
  if (next.overrun) {
    out.ah |= 0x02;
    ++overruns_shown;
    if (overrun_clears_on_status) next.overrun = false;
  }
}

void FakeLine::queue(std::string_view bytes, int idle_polls_before_first) {
  for (char c : bytes) {
    // Only the first byte carries the delay; the rest wait behind it in the queue.
    incoming.push_back({c, 0, false, idle_polls_before_first});
    idle_polls_before_first = 0;
  }
}

int FakeLine::count(char function) const {
  return static_cast<int>(std::count(functions.begin(), functions.end(), function));
}

std::string reply_frame(char address, std::string_view data, char tail) {
  std::string body(data);
  body += tail;
  return std::string("\x02") + address + body + digits(xor_of(address, body)) + "\x03";
}

ScriptedTerminal::ScriptedTerminal(FakeLine& line, char address) : line_(line), address_(address) {
  // The handler keeps this pointer, so the terminal must stay in place while the line can still
  // call it.
  line_.on_request = [this](const std::string& frame) { receive(frame); };
}

void ScriptedTerminal::answer(const std::string& payload,
                              std::vector<std::optional<std::string>> replies) {
  // The count in used_ is kept, so a replaced script continues at the old position.
  script_[payload] = std::move(replies);
}

void ScriptedTerminal::answer_all(
    const std::map<std::string, std::vector<std::optional<std::string>>>& script) {
  for (const auto& [payload, replies] : script) answer(payload, replies);
}

void ScriptedTerminal::receive(const std::string& frame) {
  if (frame.size() < 5 || frame[1] != address_) {
    malformed.push_back(frame);
    return;
  }
  const std::string payload = frame.substr(2, frame.size() - 5);
  if (frame.substr(frame.size() - 3, 2) != digits(xor_of(address_, payload))) {
    malformed.push_back(frame);
    return;
  }
  requests.push_back(payload);
  const auto script = script_.find(payload);
  if (script == script_.end() || script->second.empty()) return;
  std::size_t& used = used_[payload];
  // Two replies are used as 0, 1, 1 and so on; the empty check above keeps size() - 1 from
  // wrapping.
  const auto& reply = script->second[std::min(used, script->second.size() - 1)];
  ++used;
  if (reply) line_.queue(reply_frame(address_, *reply));
}
