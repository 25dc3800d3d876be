// The frame log on standard error: every frame in hex and decoded.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "faults.h"
#include "frame_codec.h"

namespace sim {

// "02 31 56 35 36 03"
std::string hex_bytes(std::string_view bytes);

// The text in double quotes, control characters by name ("<ACK>"), others
// outside printable ASCII in hex ("<A5>").
std::string quoted(std::string_view text);

// "02 31 56 35 36 03  addr '1' payload "V" checksum ok", or why it is ignored.
std::string describe_received(const LineEvent& event, char own_address);

// "02 31 06 30 35 30 03  addr '1' data "<ACK>" tail '0'" with the faults put in.
std::string describe_sent(const Transmission& sent, char address, std::string_view data,
                          char tail);

// Writes each line to standard error with the seconds since start.
class FrameLog {
 public:
  FrameLog();
  void write(std::string_view line) const;

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace sim
