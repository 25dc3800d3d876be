#include "faults.h"

#include "frame_codec.h"

namespace sim {
namespace {

char other_terminal(char address) { return address == '2' ? '1' : '2'; }

void note(std::string& list, std::string_view fault) {
  if (!list.empty()) list += ", ";
  list += fault;
}

}  // namespace

FaultInjector::FaultInjector(Faults faults) : faults_(std::move(faults)) {}

std::optional<Transmission> FaultInjector::shape(std::string_view payload, char address,
                                                 std::string_view data, char tail) {
  if (!strikes(payload)) return Transmission{build_reply(address, data, tail), 0, 0, {}};
  if (faults_.silent) return std::nullopt;
  return faulty(address, data, tail);
}

bool FaultInjector::strikes(std::string_view payload) {
  if (!payload.starts_with(faults_.only_on)) return false;
  if (faults_.count && struck_ >= *faults_.count) return false;
  ++struck_;
  return true;
}

Transmission FaultInjector::faulty(char address, std::string_view data, char tail) const {
  Transmission out;
  if (faults_.wrong_address) {
    address = other_terminal(address);
    note(out.faults, "wrong address");
  }
  out.bytes = build_reply(address, data, tail);
  const std::size_t low_digit = out.bytes.size() - 3;
  if (faults_.bad_checksum) {
    out.bytes[low_digit] ^= 0x01;  // still a digit character, but the wrong one
    note(out.faults, "bad checksum");
  }
  if (faults_.cut_short) {
    out.bytes.resize(low_digit);
    note(out.faults, "cut short");
  }
  if (faults_.noise) {
    out.bytes.insert(0, noise_bytes);
    note(out.faults, "noise before STX");
  }
  if (faults_.pause_ms > 0) {
    out.pause_after = out.bytes.find(STX) + 2;
    out.pause_ms = faults_.pause_ms;
    note(out.faults, "pause of " + std::to_string(faults_.pause_ms) + " ms");
  }
  return out;
}

}  // namespace sim
