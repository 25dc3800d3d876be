// Fuzz target: linktest's reply collection and terminal commands against a
// terminal whose replies are the fuzz input, through the tests' fake
// interrupt 14h whose clock moves one millisecond per status call (time-outs
// are instant).
//
// Input: byte 0 picks the call (low four bits) and its variant (high four
// bits); byte 1 is line trouble for one character sent (0: none; else bits
// 0-5 say which character, counted from 1, and bit 6 whether the
// transmitter never gets ready for it or the BIOS reports a send time-out);
// the rest are reply chunks, the next one put on the line each time a
// request's ETX goes out. A chunk starts with a header h:
//   h < 0x80          h plain bytes follow;
//   0x80 <= h < 0xF0  h - 0x80 pairs (attribute, byte) follow; attribute bit 0
//                     is a line error on receive, bit 1 an overrun shown with
//                     data ready, bits 2-7 times 97 idle status polls first;
//   h >= 0xF0         one byte follows, sent (h - 0xEF) x 128 times (a flood).
// Running out of input is silence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>

#include "commands.h"
#include "frames.h"
#include "link_state.h"
#include "port.h"
#include "tests/fake_line.h"

namespace {

constexpr char address = '1';
// No call of the link layer needs this many BIOS calls for one input.
constexpr long call_budget = 100'000'000;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t next() { return empty() ? 0 : data_[pos_++]; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::uint8_t frame_checksum(const std::string& body) {
  std::uint8_t cs = 0x02 ^ static_cast<std::uint8_t>(address);
  for (char c : body) cs ^= static_cast<std::uint8_t>(c);
  return cs;
}

// Worked out here rather than by linktest's own functions, so that a fault
// there cannot agree with itself: low digit first, each 0x30 + four bits.
char low_digit(std::uint8_t cs) { return static_cast<char>(0x30 + (cs & 0x0F)); }
char high_digit(std::uint8_t cs) { return static_cast<char>(0x30 + (cs >> 4)); }

// Every request that goes out whole must be a sound frame for terminal 1.
void check_request(const std::string& frame) {
  if (frame.size() < 6 || frame[0] != STX || frame[1] != address) std::abort();
  const std::string payload = frame.substr(2, frame.size() - 5);
  const std::uint8_t cs = frame_checksum(payload);
  if (frame[frame.size() - 3] != low_digit(cs) || frame[frame.size() - 2] != high_digit(cs))
    std::abort();
}

// The terminal behind the fake line: each time a request's ETX goes out, the
// next chunk of the input goes on the line.
class FuzzTerminal {
 public:
  FuzzTerminal(Input& input, FakeLine& line, FakeClock& clock)
      : input_(input), line_(line), clock_(clock) {
    line_.on_send = [this](char c) { sent(c); };
  }

  // The terminal's next chunk goes on the line.
  void queue_chunk() {
    if (input_.empty()) return;
    const std::uint8_t h = input_.next();
    if (h < 0x80) {
      for (int i = 0; i < h && !input_.empty(); ++i) put(input_.next(), 0, 0);
    } else if (h < 0xF0) {
      for (int i = 0; i < h - 0x80 && !input_.empty(); ++i) {
        const std::uint8_t attr = input_.next();
        put(input_.next(), attr, (attr >> 2) * 97);
      }
    } else {
      const std::uint8_t b = input_.next();
      for (int i = 0; i < (h - 0xEF) * 128; ++i) put(b, 0, 0);
    }
  }

  int requests() const { return requests_; }
  // The longest time from one request's STX to the next (or to now).
  std::int32_t longest_transaction() const {
    return std::max(longest_, requests_ > 0 ? clock_.now - last_stx_ : 0);
  }
  std::int32_t first_stx() const { return requests_ > 0 ? first_stx_ : clock_.now; }

 private:
  // attribute bit 0: a line error on receive; bit 1: an overrun shown with data ready.
  void put(std::uint8_t byte, std::uint8_t attr, int idle_polls) {
    line_.incoming.push_back({static_cast<char>(byte),
                              static_cast<std::uint8_t>((attr & 1) ? bios::parity_error : 0),
                              (attr & 2) != 0, idle_polls});
  }

  void sent(char c) {
    if (c == STX) {
      note_stx();
      frame_.clear();
    }
    frame_ += c;
    if (c == ETX) {
      check_request(frame_);
      queue_chunk();
    }
  }

  void note_stx() {
    if (requests_ == 0)
      first_stx_ = clock_.now;
    else
      longest_ = std::max(longest_, clock_.now - last_stx_);
    last_stx_ = clock_.now;
    ++requests_;
  }

  Input& input_;
  FakeLine& line_;
  FakeClock& clock_;
  std::string frame_;
  int requests_ = 0;
  std::int32_t first_stx_ = 0, last_stx_ = 0, longest_ = 0;
};

// A line whose clock moves one millisecond per status call, with the send
// trouble of byte 1 of the input.
void set_up_line(FakeLine& line, std::uint8_t trouble) {
  line.record = false;
  line.call_limit = call_budget;
  line.overrun_clears_on_status = true;
  const int character = trouble & 0x3F;
  if (trouble & 0x40)
    line.stuck_before_send = character;
  else
    line.failing_send = character;
}

void require(bool holds) {
  if (!holds) std::abort();
}

bool one_of(std::int16_t result, std::initializer_list<std::int16_t> allowed) {
  for (std::int16_t a : allowed)
    if (result == a) return true;
  return false;
}

// A caller's buffer of exactly `size` bytes, filled with a mark: the
// sanitizer catches a write past it, and untouched() tells whether it was written.
class Buffer {
 public:
  explicit Buffer(std::size_t size) : size_(size), bytes_(new char[size]) {
    std::memset(bytes_.get(), mark, size);
  }
  char* get() { return bytes_.get(); }
  bool untouched() const {
    for (std::size_t i = 0; i < size_; ++i)
      if (bytes_[i] != mark) return false;
    return true;
  }
  // A NUL-terminated text of at most max characters.
  std::size_t text_length(std::size_t max) const {
    const std::size_t length = strnlen(bytes_.get(), size_);
    require(length < size_ && length <= max);
    return length;
  }

 private:
  static constexpr char mark = '\x7f';
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

constexpr std::int16_t recv_limits[16] = {100, 7, 8, 9, 12, 50, 99, 101, 200, 6, 0, -1, 150, 30, 64, 100};

void fuzz_link_transact(const char* payload, std::int16_t limit, std::int16_t reply_limit = 100) {
  Buffer reply(100);
  char tail = '\x7f';
  const std::int16_t r = link_transact(0, address, payload, limit, reply.get(), reply_limit, &tail);
  require(one_of(r, {0, -1, -3, -4}));
  if (r != 0) {
    require(reply.untouched() && tail == '\x7f');
    return;
  }
  reply.text_length(93);
}

void fuzz_recv_frame(FuzzTerminal& terminal, std::int16_t limit) {
  terminal.queue_chunk();
  Buffer data(100);
  char tail = '\x7f';
  const std::int16_t r = recv_frame(0, address, data.get(), limit, &tail);
  require(one_of(r, {0, -1, -3, -4, -5}));
  if (r != 0) return;
  const int effective = std::min<int>(limit, 100);
  require(data.text_length(93) + 7 <= static_cast<std::size_t>(effective));
}

void fuzz_status(bool link_init) {
  Buffer status(21);
  const std::int16_t r = link_init ? cmd_link_init(1, 1, status.get()) : cmd_status(1, 1, status.get());
  require(one_of(r, link_init ? std::initializer_list<std::int16_t>{0, -3, -4}
                              : std::initializer_list<std::int16_t>{0, -3}));
  if (r != 0) {
    require(status.untouched());
    return;
  }
  require(status.text_length(20) == 20);
  for (int i = 0; i < 20; ++i) require(status.get()[i] == '0' || status.get()[i] == '1');
}

void fuzz_set_clock() {
  Buffer clock_text(12);
  std::strcpy(clock_text.get(), "0112310193");
  require(one_of(cmd_set_clock(1, 1, clock_text.get()), {0, -3}));
  require(std::strcmp(clock_text.get(), "0112310193") == 0);
}

void fuzz_read_card() {
  Buffer track(38);
  const std::int16_t r = cmd_read_card(1, 1, 1, track.get());
  require(one_of(r, {0, -3, -4}));
  if (r == 0 || !track.untouched()) track.text_length(37);
}

void fuzz_read_keys(std::int16_t length) {
  Buffer keys(static_cast<std::size_t>(length) + 1);
  const std::int16_t r = cmd_read_keys(1, 1, 1, length, keys.get());
  require(one_of(r, {0, -3, -4}));
  if (r == 0 || !keys.untouched()) keys.text_length(static_cast<std::size_t>(length));
}

void fuzz_delivery_end(std::int16_t pump) {
  Buffer volume(6);
  const std::int16_t r = cmd_delivery_end(1, 1, pump, 1, volume.get());
  require(one_of(r, {0, -3, -4}));
  if (r == 0 || !volume.untouched()) require(volume.text_length(5) == 5);
}

// Transactions of each polling command outside its loop, plus the one the
// loop may still start just before its deadline.
constexpr int transactions_beside_polls = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint8_t pick = input.next();
  const std::uint8_t trouble = input.next();
  FakeClock clock;
  FakeLine line(clock);
  set_up_line(line, trouble);
  FuzzTerminal terminal(input, line, clock);
  const LinkBinding bound(line, clock);
  first_byte_pending = 0;

  const int variant = pick >> 4;
  bool polling = false;
  int most_requests = 1;
  switch ((pick & 0x0F) % 14) {
    case 0: fuzz_link_transact("V", 2); break;
    case 1: fuzz_link_transact("X0112310193", 12); break;
    case 2: fuzz_recv_frame(terminal, recv_limits[variant]); most_requests = 0; break;
    case 3: fuzz_status(true); most_requests = 61; break;
    case 4: fuzz_status(false); break;
    case 5: require(cmd_reset(1, 1) == 0); break;
    case 6: fuzz_set_clock(); most_requests = 2; break;
    case 7: require(one_of(cmd_display_upper(1, 1, "* Display superiore*"), {0, -3})); break;
    case 8: require(one_of(cmd_display_lower(1, 1, "OK                  "), {0, -3})); break;
    case 9: fuzz_read_card(); polling = true; break;
    case 10: fuzz_read_keys(static_cast<std::int16_t>(1 + variant % 9)); polling = true; break;
    case 11:
      require(one_of(cmd_pump_enable(1, 1, static_cast<std::int16_t>(1 + variant % 2), 1),
                     {0, -3, -4, -5, -6, -7, -8}));
      polling = true;
      break;
    case 12: fuzz_delivery_end(static_cast<std::int16_t>(1 + variant % 2)); polling = true; break;
    case 13: fuzz_link_transact("SB", 3, recv_limits[variant]); break;
  }
  // Polling commands end by their 1-second deadline, overrunning it by at
  // most the transactions they make besides the polls; the others make a
  // fixed number of transactions.
  if (polling)
    require(clock.now - terminal.first_stx() <=
            1000 + transactions_beside_polls * terminal.longest_transaction());
  else
    require(terminal.requests() <= most_requests);
  return 0;
}
