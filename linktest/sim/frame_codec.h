// Link frames as the terminal sees them: requests come in, replies go out.
// Kept apart from linktest's own framing so that a fault in one shows up
// against the other instead of cancelling out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char ACK = 0x06;

// XOR of STX, the address and every character of body (what lies between
// the address and the checksum digits).
std::uint8_t frame_checksum(char address, std::string_view body);

// The two checksum characters, low digit first, each digit + 0x30.
std::string checksum_digits(std::uint8_t checksum);

// STX, address, data, tail, checksum digits, ETX.
std::string build_reply(char address, std::string_view data, char tail);

// One request frame taken apart; only meaningful when well_formed.
struct Request {
  std::string bytes;  // STX up to and including ETX
  bool well_formed = false;  // at least STX, address, one payload character, two digits, ETX
  char address = 0;
  std::string payload;
  std::uint8_t checksum = 0;  // computed over what arrived
  bool checksum_ok = false;
};

Request parse_request(std::string bytes);

// Something the reader found on the line.
struct LineEvent {
  enum class Kind { frame, noise, overlong };
  Kind kind;
  std::string bytes;
  Request request;  // for Kind::frame
};

// Cuts the received byte stream into request frames. An STX starts a frame
// (anything before it is noise), an ETX ends it; a frame that grows to
// max_frame bytes without its ETX is dropped.
class RequestReader {
 public:
  static constexpr std::size_t max_frame = 128;

  // Takes the bytes of one read and returns what they complete, in order.
  std::vector<LineEvent> feed(std::string_view chunk);

 private:
  std::string frame_;
  bool in_frame_ = false;
};

}  // namespace sim
