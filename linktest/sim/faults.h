// Line faults the simulator can put into its replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

struct Faults {
  bool silent = false;  // no reply at all
  bool bad_checksum = false;
  bool wrong_address = false;  // reply as another terminal would
  bool noise = false;  // stray bytes before the STX
  int pause_ms = 0;  // the line falls quiet after the address byte
  bool cut_short = false;  // checksum digits and ETX never sent
  std::string only_on;  // payload prefix of the requests hit; empty: every request
  std::optional<int> count;  // how many replies are hit; none: all of them
};

inline constexpr std::string_view noise_bytes = "~#\x15";

// A reply as it goes on the line.
struct Transmission {
  std::string bytes;
  std::size_t pause_after = 0;  // bytes sent before the pause
  int pause_ms = 0;
  std::string faults;  // the faults put in, for the log; empty when none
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
  int struck_ = 0;
};

}  // namespace sim
