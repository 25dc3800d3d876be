/*
 * Models the terminal as a state machine driven by request payloads. The first character selects
 * the command, and the card reader, the keyboard and each pump keep their own state and poll
 * count. Time plays no part: state moves only when a request comes in, and a waiting event happens
 * once its polls exceed the number in the scenario. A delivery therefore needs its requests in
 * order: enable, status polls until it starts, then delivery polls until it ends.
 */
#include "terminal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "frame_codec.h"
#include "frame_log.h"

namespace sim {
namespace {

const std::string ack(1, ACK);

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Five digits, least significant first, as the delivery poll carries them.
std::string volume_digits(int volume_cl) {
  // Room for five digits and the NUL. A volume of 1500 becomes "01500" and, reversed, "00510".
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", volume_cl);
  std::string reversed{digits};
  std::reverse(reversed.begin(), reversed.end());
  return reversed;
}

// Pump character: pump number + 0x20; index 0 is pump 1.
int pump_index(char pump_char) { return pump_char - 0x21; }

Answer acknowledged(std::string shown = {}) { return {ack, std::move(shown)}; }

// Empty data means that no reply is sent at all, unlike an acknowledgement.
Answer unknown() { return {std::nullopt, "unknown request, not answered"}; }

}  // namespace

// Strictly greater, so an event set to 2 stays away for polls 1 and 2 and comes at poll 3; one set
// to 0 comes at poll 1.
bool has_arrived(const PollCount& after, int polls) {
  return after.has_value() && polls > *after;
}

Terminal::Terminal(Scenario scenario) : scenario_(std::move(scenario)) {}

Answer Terminal::answer(std::string_view payload) {
  if (payload.empty()) return unknown();
  const std::string_view rest = payload.substr(1);
  switch (payload.front()) {
    case 'Z':
      if (!rest.empty()) return unknown();
      return {std::string{link_ready, '0'}, "link initialised"};
    case 'V':
      if (!rest.empty()) return unknown();
      return {scenario_.status, {}};
    case 'T':
      if (!rest.empty()) return unknown();
      reset();
      return acknowledged("reset");
    case 'X':
      // Only stored here; the Y request reports it as set. A copy is needed because the payload is
      // just a view.
      pending_clock_ = rest;
      return acknowledged();
    case 'Y':
      if (!rest.empty()) return unknown();
      return acknowledged("clock set to " + quoted(pending_clock_));
    case 'P':
      return acknowledged("upper display " + quoted(rest));
    case 'Q':
      return acknowledged("lower display " + quoted(rest));
    case 'S':
      return answer_card(rest);
    case 'R':
      return answer_keys(rest);
    // Only these two characters lead to the pump code, so the index is 0 or 1 and fits both pump
    // arrays.
    case '!':
    case '"':
      return answer_pump(pump_index(payload.front()), rest);
    default:
      return unknown();
  }
}

Answer Terminal::answer_card(std::string_view request) {
  if (request == "A") {
    // Starting again also restarts the count, so the card takes its full number of polls anew.
    card_ = {true, 0};
    return acknowledged("card reader waiting for a card");
  }
  if (request == "H") {
    card_.active = false;
    return acknowledged("card reader stopped");
  }
  if (request != "B") return unknown();
  // Polling a stopped reader is acknowledged but not counted.
  if (!card_.active) return acknowledged();
  ++card_.polls;
  if (!has_arrived(scenario_.card_after, card_.polls)) return acknowledged();
  // The reader stays active, so further polls return the same track until it is stopped, restarted
  // or reset.
  return {scenario_.track, "card read"};
}

Answer Terminal::answer_keys(std::string_view request) {
  // The length is a single digit from 1 to 9; "A0" and "A12" are unknown requests.
  if (request.size() == 2 && request[0] == 'A' && request[1] >= '1' && request[1] <= '9') {
    keys_ = {true, 0};
    key_length_ = static_cast<std::size_t>(request[1] - '0');
    return acknowledged("keyboard waiting for " + std::to_string(key_length_) + " keys");
  }
  if (request == "I") {
    keys_.active = false;
    return acknowledged("keyboard stopped");
  }
  if (request != "D") return unknown();
  if (!keys_.active) return acknowledged();
  ++keys_.polls;
  if (!has_arrived(scenario_.keys_after, keys_.polls)) return acknowledged();
  // Cuts the keys to the length asked for: "1234567" with "A4" gives "1234". Fewer keys than asked
  // for are sent as they are.
  return {scenario_.keys.substr(0, key_length_), "keys typed"};
}

Answer Terminal::answer_pump(int index, std::string_view request) {
  Pump& pump = pumps_[static_cast<std::size_t>(index)];
  const PumpScenario& plan = scenario_.pumps[static_cast<std::size_t>(index)];
  const std::string name = "pump " + std::to_string(index + 1);
  if (request.empty()) return unknown();
  // One command letter and four digits, such as "A1500".
  const bool with_amount = request.size() == 5 && all_digits(request.substr(1));
  // The status poll. Short-circuiting means polls are counted only while the pump is enabled and
  // its configured status is not already "delivering". With start_after at 2, the third poll after
  // enabling answers ')'.
  if (request == "C") {
    // A pump whose status already says "delivering" starts as soon as it is enabled.
    if (pump.state == PumpState::enabled &&
        (plan.status == delivering || has_arrived(plan.start_after, ++pump.polls))) {
      // Clears the count as well, because delivery polls are counted from 1 again.
      pump = {PumpState::delivering, 0};
      return {std::string(1, delivering), name + " delivery started"};
    }
    if (pump.state == PumpState::delivering) return {std::string(1, delivering), {}};
    // Also the answer once the delivery has ended.
    return {std::string(1, plan.status), {}};
  }
  if (request.front() == 'M' && with_amount) return acknowledged();
  if (request == "E") {
    // Enabling works from any state and drops a delivery in progress or already ended.
    pump = {PumpState::enabled, 0};
    return acknowledged(name + " enabled");
  }
  if (request.front() == 'A' && with_amount) return acknowledged(name + " delivery authorised");
  if (request == "L") {
    pump = {};
    return acknowledged(name + " enabling withdrawn");
  }
  if (request == "D") return answer_delivery_poll(index);
  if (request == "I") {
    pump = {};
    return acknowledged(name + " delivery closed");
  }
  return unknown();
}

Answer Terminal::answer_delivery_poll(int index) {
  Pump& pump = pumps_[static_cast<std::size_t>(index)];
  const PumpScenario& plan = scenario_.pumps[static_cast<std::size_t>(index)];
  // Counts only while delivering. With end_after at 2 and 1500 cl, two polls are acknowledged and
  // the third returns "00510".
  if (pump.state == PumpState::delivering && has_arrived(plan.end_after, ++pump.polls)) {
    pump.state = PumpState::ended;
    return {volume_digits(plan.volume_cl), "pump " + std::to_string(index + 1) +
                                               " delivery ended: " +
                                               std::to_string(plan.volume_cl) + " cl"};
  }
  // The volume can be fetched repeatedly until the pump is closed, withdrawn, enabled again or
  // reset.
  if (pump.state == PumpState::ended) return {volume_digits(plan.volume_cl), {}};
  return acknowledged();
}

// The scenario stays as configured, so the same events can play out again. key_length_ may keep
// its old value, since it is set anew whenever keyboard input starts.
void Terminal::reset() {
  pending_clock_.clear();
  card_ = {};
  keys_ = {};
  pumps_ = {};
}

}  // namespace sim
