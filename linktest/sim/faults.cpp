/*
 * Turns reply data into the bytes that go on the line, damaged when the request is one of those to
 * be hit. shape first asks strikes, which also uses up a hit, and hands the request to faulty only
 * if it is struck; otherwise build_reply's frame goes out as it is. The hit counts outlive the
 * call, so shape must run just once for a request. VanishPoint keeps its own count and decides
 * when the line closes.
 */
#include "faults.h"

#include <algorithm>

#include "frame_codec.h"

namespace sim {
namespace {

char other_terminal(char address) { return address == '2' ? '1' : '2'; }

void note(std::string& list, std::string_view fault) {
  if (!list.empty()) list += ", ";
  list += fault;
}

}  // namespace

// Without prefixes there is still one counter, which then serves all requests.
FaultInjector::FaultInjector(Faults faults)
    : faults_(std::move(faults)), struck_(std::max<std::size_t>(faults_.only_on.size(), 1), 0) {}

std::optional<Transmission> FaultInjector::shape(std::string_view payload, char address,
                                                 std::string_view data, char tail) {
  if (!strikes(payload)) return Transmission{build_reply(address, data, tail), 0, 0, {}};
  if (faults_.silent) return std::nullopt;
  return faulty(address, data, tail);
}

// The first prefix the payload begins with that has hits left counts the hit.
bool FaultInjector::strikes(std::string_view payload) {
  // A used-up prefix is passed over, not final: with prefixes "V" and "V1" and a count of 1, the
  // first two "V1" requests are hit and the third is not.
  for (std::size_t i = 0; i < struck_.size(); ++i) {
    if (!faults_.only_on.empty() && !payload.starts_with(faults_.only_on[i])) continue;
    if (faults_.count && struck_[i] >= *faults_.count) continue;
    ++struck_[i];
    return true;
  }
  return false;
}

Transmission FaultInjector::faulty(char address, std::string_view data, char tail) const {
  Transmission out;
  // The address changes before the frame is built, so the checksum fits the wrong address and only
  // the address is at fault.
  if (faults_.wrong_address) {
    address = other_terminal(address);
    note(out.faults, "wrong address");
  }
  out.bytes = build_reply(address, data, tail);
  // A frame ends in low digit, high digit, ETX. With one data byte it has 7 bytes, so this is
  // index 4, and cutting there leaves STX, address, data and tail.
  const std::size_t low_digit = out.bytes.size() - 3;
  if (faults_.bad_checksum) {
    out.bytes[low_digit] ^= 0x01;  // still a digit character, but the wrong one
    note(out.faults, "bad checksum");
  }
  if (faults_.cut_short) {
    out.bytes.resize(low_digit);
    note(out.faults, "cut short");
  }
  if (faults_.garbage) {
    out.bytes = garbage_bytes;
    note(out.faults, "garbage");
  }
  if (faults_.flood) {
    out.bytes = std::string{STX, address} + std::string(flood_length - 2, 'U');
    note(out.faults, "flood without ETX");
  }
  // This comes after garbage and flood, which replace the whole reply and would wipe out the
  // noise.
  if (faults_.noise) {
    out.bytes.insert(0, noise_bytes);
    note(out.faults, "noise before STX");
  }
  if (faults_.pause_ms > 0) {
    // The search allows for noise in front: its 3 bytes put the STX at 3 and the pause after 5
    // bytes instead of 2. Garbage has no STX and pauses after 2.
    const std::size_t stx = out.bytes.find(STX);
    out.pause_after = std::min(stx == std::string::npos ? 2 : stx + 2, out.bytes.size());
    out.pause_ms = faults_.pause_ms;
    note(out.faults, "pause of " + std::to_string(faults_.pause_ms) + " ms");
  }
  if (faults_.delay_ms > 0) {
    out.delay_ms = faults_.delay_ms;
    note(out.faults, "late by " + std::to_string(faults_.delay_ms) + " ms");
  }
  return out;
}

VanishPoint::VanishPoint(const Faults& faults)
    : after_(faults.vanish_after), on_(faults.vanish_on) {}

bool VanishPoint::reached(std::string_view payload) {
  // The closing request is not counted: with a limit of 2, two requests are answered and the third
  // closes the line; with 0 the first does.
  if (after_ && accepted_ >= *after_) return true;
  if (!on_.empty() && payload.starts_with(on_)) return true;
  ++accepted_;
  return false;
}

}  // namespace sim
