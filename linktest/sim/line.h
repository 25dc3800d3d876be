// The simulator's end of the serial line: a pseudo-terminal of its own, or a
// device named on the command line.
#pragma once

#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>

#include "faults.h"

namespace sim {

struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One character at 4800 baud with start bit, 7 data bits, parity and stop bit.
inline constexpr std::chrono::nanoseconds character_time{10'000'000'000LL / 4800};

class Line {
 public:
  // A new pseudo-terminal in raw mode. The simulator keeps its far end open
  // itself until the first byte arrives, so that a program that opens and
  // closes the far end before it talks does not end the session; from then on
  // the far end closing means the peer is gone. Throws LineError.
  static Line open_pseudo_terminal();
  // A serial device, raw at 4800 baud 7E1 where the device takes it. Throws LineError.
  static Line open_device(const std::string& path);

  Line(Line&& other) noexcept;
  Line& operator=(Line&&) = delete;
  ~Line();

  // The path the tester opens.
  const std::string& far_end() const { return far_end_; }
  // A remark on the set-up for the log, such as a device that keeps 8 data bits.
  const std::string& remark() const { return remark_; }

  enum class Status { data, peer_closed, stopped, failed, hung_up };
  struct Result {
    Status status;
    std::string bytes;  // for Status::data
    std::string error;  // for Status::failed
    std::chrono::steady_clock::time_point at{};  // when the bytes arrived
  };
  // Waits for bytes from the peer.
  Result receive();

  // Sends one reply, one character time a byte when paced, not before its
  // delay has passed since `requested_at`; Status::data when all of it went
  // out. Bytes arriving meanwhile are kept, with their time, for receive.
  Result send(const Transmission& reply, bool paced,
              std::chrono::steady_clock::time_point requested_at);

  // Closes the line from this end, as a terminal that is switched off or
  // unplugged: the peer's reads and writes fail from now on. Status::hung_up.
  Result hang_up();

 private:
  Line(int fd, int hold_fd, std::string far_end, std::string remark);
  Result write_bytes(std::string_view bytes);
  void release_hold();
  // Sleeps until `when`, reading what arrives; false on a stop signal.
  bool wait_reading(std::chrono::steady_clock::time_point when);

  struct Arrived {
    std::string bytes;
    std::chrono::steady_clock::time_point at;
  };
  std::deque<Arrived> arrived_;

  int fd_;
  int hold_fd_;  // our own handle on the far end, see open_pseudo_terminal
  std::string far_end_;
  std::string remark_;
  std::chrono::steady_clock::time_point line_free_;  // when the last paced byte is through
};

}  // namespace sim
