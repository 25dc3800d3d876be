/*
 * Carries out each terminal command as a series of request and reply exchanges over link_transact,
 * and reduces the outcome to 0 or a negative code. Each command checks port and terminal first,
 * then sends through a Terminal. Commands that wait repeat one request until the awaited reply
 * comes or a deadline passes. A reply that does not fit its request is reported with
 * reply_out_of_step and gives -3, like a failed exchange; from -4 down the meaning of a code
 * depends on the command.
 */
#include "commands.h"

#include <cstring>

#include "frames.h"
#include "port.h"

namespace {

// Passed along with Reply::data as its limit, so it must not exceed the size of that array.
constexpr std::int16_t reply_limit = 100;
constexpr int link_init_attempts = 60;
constexpr int track_length = 37;
constexpr int display_length = 20;
constexpr int clock_length = 11;
constexpr char link_ready = 0x11;
constexpr char delivery_started = ')';
constexpr int status_characters = 4;
constexpr int volume_digits = 5;

// One exchange's outcome. ack() looks only at the first character, and a failed exchange is never
// an acknowledgement.
struct Reply {
  std::int16_t result;
  char data[100];
  char tail;
  bool failed() const { return result != 0; }
  bool ack() const { return result == 0 && data[0] == ACK; }
};

class Terminal {
 public:
  // Ports count from 1 but the link index from 0. The address is one character counted up from
  // '0', so terminal 10 is ':' and terminal 15 is '?'.
  Terminal(std::int16_t port, std::int16_t terminal)
      : index_(static_cast<std::int16_t>(port - 1)), address_(static_cast<char>('0' + terminal)) {}

  Reply send(const char* payload, std::int16_t limit) const {
    Reply reply{};
    reply.result = link_transact(index_, address_, payload, limit, reply.data, reply_limit, &reply.tail);
    return reply;
  }

  // ACK required: 0 on an acknowledgement, -3 otherwise.
  std::int16_t send_acked(const char* payload, std::int16_t limit) const {
    const Reply reply = send(payload, limit);
    if (reply.ack()) return 0;
    // Only a reply that did arrive can be out of step; a failed exchange gives -3 without that
    // report.
    if (!reply.failed()) out_of_step();
    return -3;
  }

  // A reply this request cannot have: the one to an earlier request, come late.
  std::int16_t out_of_step() const {
    reply_out_of_step(index_);
    return -3;
  }

 private:
  std::int16_t index_;
  char address_;
};

// The result is 0 for a valid target, so callers can return any other value directly as their own
// code.
std::int16_t check_target(std::int16_t port, std::int16_t terminal) {
  if (port < 1 || port > 2) return -1;
  if (terminal < 1 || terminal > 15) return -2;
  return 0;
}

// A request of the pump character followed by what.
struct PumpRequest {
  char text[8];
  // The pump number becomes one character, pump 1 giving '!' (0x21). The buffer leaves six
  // characters for what; anything longer would be cut.
  PumpRequest(std::int16_t pump, const char* what) {
    text[0] = static_cast<char>(pump + 0x20);
    std::strncpy(text + 1, what, sizeof text - 2);
    text[sizeof text - 1] = '\0';
  }
};

// Reads at most max_length characters, so data may lack a terminator within them; out needs room
// for max_length + 1 bytes.
void copy_cut(char* out, const char* data, int max_length) {
  const std::size_t length = strnlen(data, static_cast<std::size_t>(max_length));
  std::memcpy(out, data, length);
  out[length] = '\0';
}

std::int16_t display(std::int16_t port, std::int16_t terminal, char command, const char* text) {
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  char payload[1 + display_length + 1];
  payload[0] = command;
  copy_cut(payload + 1, text, display_length);
  return Terminal(port, terminal).send_acked(payload, 22);
}

// The reply to a request the terminal was waiting on, after a time-out: -4
// when it acknowledges the end of the wait.
std::int16_t timed_out(const Terminal& terminal, const char* payload) {
  const Reply reply = terminal.send(payload, 3);
  if (reply.ack()) return -4;
  return reply.failed() ? -3 : terminal.out_of_step();
}

// A status reply carries exactly four characters, whatever their values
// (bits 0..4 of each are the status): a reply of another length is the late
// answer to another request.
bool is_status_reply(const char* data) {
  // Looking one character further than four tells a longer reply apart, which would otherwise
  // count as four too.
  return strnlen(data, status_characters + 1) == status_characters;
}

// A terminator is no digit, so a short reply fails before anything behind its end is read.
// Characters after the fifth are not looked at.
bool is_volume_reply(const char* data) {
  for (int i = 0; i < volume_digits; ++i)
    if (data[i] < '0' || data[i] > '9') return false;
  return true;
}

// Ready (0) needs bit 0x08 set and bits 0x10, 0x04 and 0x02 clear: '(' (0x28) gives 0, 0x2C gives
// -7 and 0x20 gives -5. Bit 0x01 is ignored, so ')' is ready as well.
std::int16_t pump_status_code(char s) {
  const bool b10 = s & 0x10, b08 = s & 0x08;
  if (b10 && b08) return -7;
  if (b10) return -6;
  if (!b08) return -5;
  if (s & 0x04) return -7;
  if (s & 0x02) return -8;
  return 0;
}

}  // namespace

// Writes 20 digits and a terminator, so out needs 21 bytes. Each character gives five digits,
// lowest bit first: '1' (0x31) becomes "10001". From a terminator on, the remaining digits are all
// '0'.
void status_bit_text(const char* data, char* out) {
  bool ended = false;
  for (int c = 0; c < 4; ++c) {
    ended = ended || data[c] == '\0';
    const unsigned bits = ended ? 0u : static_cast<unsigned char>(data[c]);
    for (int bit = 0; bit < 5; ++bit) *out++ = (bits >> bit) & 1 ? '1' : '0';
  }
  *out = '\0';
}

std::int16_t cmd_link_init(std::int16_t port, std::int16_t terminal, char* status_out) {
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  const Terminal link(port, terminal);
  Reply reply{};
  // A zeroed Reply counts as a success, so without this the loop would not send a single request.
  reply.result = -3;
  for (int attempt = 0; attempt < link_init_attempts && reply.failed(); ++attempt)
    reply = link.send("Z", 2);
  if (reply.failed()) return -3;
  if (reply.data[0] != link_ready) return link.out_of_step();
  if (reply.data[1] != '0') return -4;
  const Reply status = link.send("V", 2);
  if (status.failed()) return -3;
  if (!is_status_reply(status.data)) return link.out_of_step();
  status_bit_text(status.data, status_out);
  return 0;
}

std::int16_t cmd_status(std::int16_t port, std::int16_t terminal, char* status_out) {
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  const Terminal link(port, terminal);
  const Reply status = link.send("V", 2);
  if (status.failed()) return -3;
  if (!is_status_reply(status.data)) return link.out_of_step();
  status_bit_text(status.data, status_out);
  return 0;
}

// Returns 0 for a valid target even when the exchange fails; only acknowledged tells the
// difference. It may be null, and is cleared before the target check so that it is false on every
// early return.
std::int16_t cmd_reset(std::int16_t port, std::int16_t terminal, bool* acknowledged) {
  if (acknowledged != nullptr) *acknowledged = false;
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  const Reply reply = Terminal(port, terminal).send("T", 2);
  if (acknowledged != nullptr) *acknowledged = reply.ack();
  return 0;
}

// Cuts the caller's own text to 11 characters as well as the copy it sends. "Y" follows only once
// the text was acknowledged.
std::int16_t cmd_set_clock(std::int16_t port, std::int16_t terminal, char* clock_text) {
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  // Only a longer text is cut: a shorter one ends before position 11 already.
  if (strnlen(clock_text, clock_length + 1) > clock_length) clock_text[clock_length] = '\0';
  char payload[1 + clock_length + 1];
  payload[0] = 'X';
  copy_cut(payload + 1, clock_text, clock_length);
  const Terminal link(port, terminal);
  if (link.send_acked(payload, 12) != 0) return -3;
  return link.send_acked("Y", 2);
}

std::int16_t cmd_display_upper(std::int16_t port, std::int16_t terminal, const char* text) {
  return display(port, terminal, 'P', text);
}

std::int16_t cmd_display_lower(std::int16_t port, std::int16_t terminal, const char* text) {
  return display(port, terminal, 'Q', text);
}

std::int16_t cmd_read_card(std::int16_t port, std::int16_t terminal, std::int16_t seconds,
                           char* track_out) {
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  const Terminal link(port, terminal);
  if (link.send_acked("SA", 3) != 0) return -3;
  const std::int32_t deadline = deadline_s(seconds);
  Reply card{};
  do {
    // Tested before each poll, so a deadline already past sends no "SB" at all.
    if (deadline_passed(deadline)) return -4;
    card = link.send("SB", 3);
    if (card.failed()) return -3;
  } while (card.ack());
  // Filled before "SH" is acknowledged, so track_out can hold the card even when the result is -3.
  // It needs 38 bytes.
  copy_cut(track_out, card.data, track_length);
  return link.send_acked("SH", 3);
}

std::int16_t cmd_read_keys(std::int16_t port, std::int16_t terminal, std::int16_t seconds,
                           std::int16_t length, char* keys_out) {
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  // The length travels as a single digit, 5 giving "RA5", which limits it to 1 to 9. keys_out
  // needs length + 1 bytes.
  if (length < 1 || length > 9) return -5;
  const Terminal link(port, terminal);
  const char start[] = {'R', 'A', static_cast<char>('0' + length), '\0'};
  if (link.send_acked(start, 6) != 0) return -3;
  const std::int32_t deadline = deadline_s(seconds);
  for (;;) {
    // Giving up still sends "RI", the same request that closes a successful read.
    if (deadline_passed(deadline)) return timed_out(link, "RI");
    const Reply keys = link.send("RD", 3);
    if (keys.failed()) return -3;
    if (!keys.ack()) {
      copy_cut(keys_out, keys.data, length);
      return link.send_acked("RI", 3);
    }
  }
}

// Goes on to the "M" and "E" requests only if the pump's status is ready, then polls that status
// until delivery starts and finishes with "A".
std::int16_t cmd_pump_enable(std::int16_t port, std::int16_t terminal, std::int16_t pump,
                             std::int16_t seconds) {
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  const Terminal link(port, terminal);
  const PumpRequest status(pump, "C");
  const Reply first = link.send(status.text, 3);
  if (first.failed()) return -3;
  // An acknowledgement carries no pump status; its character must not reach pump_status_code as if
  // it did.
  if (first.ack()) return link.out_of_step();
  if (const std::int16_t not_ready = pump_status_code(first.data[0])) return not_ready;
  if (link.send_acked(PumpRequest(pump, "M0001").text, 7) != 0) return -3;
  if (link.send_acked(PumpRequest(pump, "E").text, 3) != 0) return -3;
  const std::int32_t deadline = deadline_s(seconds);
  for (;;) {
    if (deadline_passed(deadline)) return timed_out(link, PumpRequest(pump, "L").text);
    const Reply poll = link.send(status.text, 3);
    if (poll.failed()) return -3;
    // Any other reply, even an acknowledgement, just means another poll until the deadline.
    if (poll.data[0] == delivery_started) break;
  }
  return link.send_acked(PumpRequest(pump, "A0001").text, 7);
}

std::int16_t cmd_delivery_end(std::int16_t port, std::int16_t terminal, std::int16_t pump,
                              std::int16_t seconds, char* volume_out) {
  if (const std::int16_t bad = check_target(port, terminal)) return bad;
  const Terminal link(port, terminal);
  const PumpRequest poll_request(pump, "D");
  const std::int32_t deadline = deadline_s(seconds);
  Reply delivery{};
  do {
    if (deadline_passed(deadline)) return -4;
    delivery = link.send(poll_request.text, 3);
    if (delivery.failed()) return -3;
  } while (delivery.ack());
  // Five digits, least significant first.
  if (!is_volume_reply(delivery.data)) return link.out_of_step();
  // Reverses the digits so that the most significant comes first: "54321" becomes "12345".
  // volume_out needs six bytes and is filled before "I" is acknowledged.
  for (int i = 0; i < volume_digits; ++i) volume_out[i] = delivery.data[volume_digits - 1 - i];
  volume_out[volume_digits] = '\0';
  return link.send_acked(PumpRequest(pump, "I").text, 3);
}
