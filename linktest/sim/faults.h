// Line faults the simulator can put into its replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Faults {
  bool silent = false;  // no reply at all
  bool bad_checksum = false;
  bool wrong_address = false;  // reply as another terminal would
  bool noise = false;  // stray bytes before the STX
  int pause_ms = 0;  // the line falls quiet after the address byte
  int delay_ms = 0;  // the reply starts this long after the request
  bool cut_short = false;  // checksum digits and ETX never sent
  bool garbage = false;  // bytes that are no frame in place of the reply
  bool flood = false;  // a frame start and bytes without end in place of the reply
  std::vector<std::string> only_on;  // payload prefixes of the requests hit; none: every request
  std::optional<int> count;  // how many replies are hit (for each prefix); none: all of them
  std::optional<int> vanish_after;  // requests answered before the line is closed
  std::string vanish_on;  // payload prefix of the request that closes the line
};

inline constexpr std::string_view noise_bytes = "~#\x15";
// No STX, bytes outside 7-bit ASCII and a NUL, ended by an ETX so that the
// tester stops at once instead of waiting for more.
inline constexpr std::string_view garbage_bytes{"\x7F\x15garbage\xFF\x00\x80\x03", 13};
// More than the longest reply (100 bytes) and less than a receive buffer.
inline constexpr std::size_t flood_length = 250;

// A reply as it goes on the line.
struct Transmission {
  std::string bytes;
  std::size_t pause_after = 0;  // bytes sent before the pause
  int pause_ms = 0;
  std::string faults;  // the faults put in, for the log; empty when none
  int delay_ms = 0;  // before the first byte
};

class FaultInjector {
 public:
  explicit FaultInjector(Faults faults);

  // The reply to the request `payload` as it goes out, or nothing when the
  // terminal stays silent.
  std::optional<Transmission> shape(std::string_view payload, char address,
                                    std::string_view data, char tail);

 private:
  bool strikes(std::string_view payload);
  Transmission faulty(char address, std::string_view data, char tail) const;

  Faults faults_;
  std::vector<int> struck_;  // replies hit, for each prefix of only_on (or all of them)
};

// Where the terminal goes away: it closes the line instead of answering.
class VanishPoint {
 public:
  explicit VanishPoint(const Faults& faults);
  // Called for every request the terminal accepts; true when this one is
  // where it vanishes.
  bool reached(std::string_view payload);

 private:
  std::optional<int> after_;
  std::string on_;
  int accepted_ = 0;
};

}  // namespace sim
