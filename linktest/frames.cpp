/*
 * Runs one request and reply exchange with a terminal. link_transact frames the payload and sends
 * it byte by byte, waits for the transmitter, then has recv_frame gather and check the reply, and
 * copies the result out only on success. Both directions are kept for the trace: Sender holds the
 * bytes that went out, while recv_frame fills reply_seen in the bound link state, which
 * trace_collected reads afterwards. A link must therefore be bound before a call.
 */
#include "frames.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "link_state.h"
#include "port.h"
#include "trace.h"

namespace {

constexpr int frame_buffer_size = 100;
constexpr int reply_buffer_size = 200;
constexpr int data_buffer_size = 100;  // every caller's reply buffer
constexpr int shortest_reply = 7;

static_assert(sizeof(ReplySeen::frame) == reply_buffer_size);

void note_received(char c) {
  ReplySeen& reception = link_state().reply_seen;
  if (reception.raw_count < static_cast<int>(sizeof reception.raw))
    reception.raw[reception.raw_count++] = c;
  else
    reception.raw_cut = true;
}

std::int16_t fail(const char* error, std::int16_t code) {
  link_state().reply_seen.error = error;
  return code;
}

// The request bytes as they go out, kept for the trace.
class Sender {
 public:
  explicit Sender(std::int16_t index) : index_(index) {}
  bool send(char c) {
    if (send_byte(index_, c) != 0) return false;
    sent_[count_++] = c;
    return true;
  }
  std::string_view sent() const { return {sent_, static_cast<std::size_t>(count_)}; }

 private:
  std::int16_t index_;
  // The longest request is STX, address, 99 payload bytes and 3 closing bytes, 104 in all; a
  // payload refused at 100 stops at 102.
  char sent_[frame_buffer_size + 5];
  int count_ = 0;
};

std::int16_t send_request(Sender& tx, char address, const char* payload, int length,
                          int limit, std::uint8_t cs) {
  if (!tx.send(STX) || !tx.send(address)) return -1;
  int count = 0;
  for (int i = 0; i < length; ++i) {
    if (count >= limit) return -2;
    if (!tx.send(payload[i])) return -1;
    ++count;
  }
  // The payload must stay below the limit: with limit 5, four characters pass, while a fifth is
  // sent and then refused here, so no checksum or ETX follows.
  if (count >= limit) return -2;
  if (!tx.send(checksum_low_digit(cs)) || !tx.send(checksum_high_digit(cs)) || !tx.send(ETX))
    return -1;
  return 0;
}

// Running out of polls is not an error: the reply wait follows regardless.
void wait_for_transmitter(std::int16_t index) {
  double polls_left = poll_limit;
  for (;;) {
    const double taken = polls_left;
    polls_left -= 1.0;
    if (taken == 0.0) return;
    if (line_status(index) & bios::transmitter_ready) return;
  }
}

// Moves reply failures clear of send_request's -1 and -2: a missing byte or overrun becomes -3,
// and recv_frame's -3, -4 and -5 all become -4.
std::int16_t transaction_result(std::int16_t frame_result) {
  if (frame_result == 0) return 0;
  if (frame_result == -1) return -3;
  return -4;
}

void trace_collected(std::int16_t result) {
  if (!tracing()) return;
  const ReplySeen& reception = link_state().reply_seen;
  const bool complete = reception.frame_count > 0;
  trace_reply({std::string_view(reception.raw, static_cast<std::size_t>(reception.raw_count)),
               reception.raw_cut,
               complete ? std::string_view(reception.frame, static_cast<std::size_t>(reception.frame_count))
                        : std::string_view(),
               complete, reception.expected_checksum, reception.error, result});
}

}  // namespace

std::int16_t link_transact(std::int16_t index, char address, const char* payload,
                           std::int16_t payload_limit, char* reply_out,
                           std::int16_t reply_limit, char* tail_out) {
  // A payload that does not end within the frame buffer is refused at the buffer's end.
  char frame[frame_buffer_size];
  const int length = static_cast<int>(strnlen(payload, frame_buffer_size));
  std::memcpy(frame, payload, static_cast<std::size_t>(length));
  const int limit = std::min<int>(payload_limit, frame_buffer_size);

  std::uint8_t cs = static_cast<std::uint8_t>(STX ^ address);
  for (int i = 0; i < length && i < limit; ++i) cs ^= static_cast<std::uint8_t>(frame[i]);

  // Input waiting before the request is a reply that came too late.
  if (discard_input(index) > 0) link_state().late_replies_seen = true;
  Sender tx(index);
  const std::int16_t sent = send_request(tx, address, frame, length, limit, cs);
  if (tracing())
    trace_request({tx.sent(), address, std::string_view(frame, static_cast<std::size_t>(length)), cs, sent});
  if (sent != 0) return sent;

  wait_for_transmitter(index);
  char data[data_buffer_size];
  // recv_frame stores the tail before it checks the frame, so a local takes it and a rejected
  // reply leaves the caller's tail_out untouched.
  char tail = 0;
  const std::int16_t result = transaction_result(recv_frame(index, address, data, reply_limit, &tail));
  trace_collected(result);
  if (result != 0) {
    settle_line(index);
    return result;
  }
  *tail_out = tail;
  std::strcpy(reply_out, data);
  return 0;
}

std::int16_t recv_frame(std::int16_t index, char address, char* data_out,
                        std::int16_t reply_limit, char* tail_out) {
  // Whatever the caller asks, the data must fit its 100-byte buffer.
  const int limit = std::min<int>(reply_limit, data_buffer_size);
  ReplySeen& reception = link_state().reply_seen;
  // Clears the last reply's record, so that an early time-out leaves frame_count at 0 and the
  // trace shows no stale frame.
  reception = ReplySeen{};

  first_byte_pending = 1;
  char frame[reply_buffer_size];
  int count = 0;
  char c = ' ';
  // An ETX ends the frame only from the seventh byte on; an earlier one is stored and reading goes
  // on. Seven bytes are gathered even under a smaller limit.
  while ((c != ETX && count < limit) || count < shortest_reply) {
    const std::int16_t got = recv_byte(index, &c);
    if (got == -1) return fail("time-out", -1);
    if (got == -2) return fail("overrun", -1);
    if (got != 0) return fail("line-error", -3);
    note_received(c);
    if (c == STX) count = 0;  // an STX anywhere restarts the frame
    frame[count++] = c;
  }
  if (count >= limit) return fail("too-long", -5);

  // Positions count back from the ETX: a 7-byte frame has one data character at 2, its tail at 3,
  // and the low and high digits at 4 and 5.
  const int tail_at = count - 4;
  const char low = frame[count - 3];
  const char high = frame[count - 2];
  *tail_out = frame[tail_at];

  std::uint8_t cs = static_cast<std::uint8_t>(STX ^ address);
  for (int i = 2; i <= tail_at && frame[i] != '\0'; ++i) cs ^= static_cast<std::uint8_t>(frame[i]);
  // Stored ahead of the checks, so that the trace can also show a rejected frame beside the
  // checksum computed for it.
  std::memcpy(reception.frame, frame, static_cast<std::size_t>(count));
  reception.frame_count = count;
  reception.expected_checksum = cs;

  if (high != checksum_high_digit(cs) || low != checksum_low_digit(cs)) return fail("checksum", -3);
  if (frame[1] != address) return fail("address", -4);

  const int data_length = tail_at - 2;
  std::memcpy(data_out, frame + 2, static_cast<std::size_t>(data_length));
  data_out[data_length] = '\0';
  return 0;
}
