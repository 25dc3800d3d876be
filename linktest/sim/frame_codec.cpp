/*
 * Builds reply frames and cuts incoming bytes into requests, with one checksum routine serving
 * both directions. feed gathers a frame across reads and passes it to parse_request once its ETX
 * arrives. A wrong checksum or shape is recorded in the Request, not thrown, so the caller must
 * look at the flags.
 */
#include "frame_codec.h"

namespace sim {

std::uint8_t frame_checksum(char address, std::string_view body) {
  auto checksum = static_cast<std::uint8_t>(STX ^ address);
  for (char c : body) checksum ^= static_cast<std::uint8_t>(c);
  return checksum;
}

std::string checksum_digits(std::uint8_t checksum) {
  // Address '1' with body "V" gives 0x02 ^ 0x31 ^ 0x56 = 0x65, sent as "56". Nibbles above 9
  // become ':' to '?', not letters.
  return {static_cast<char>((checksum & 0x0F) + 0x30),
          static_cast<char>((checksum >> 4) + 0x30)};
}

std::string build_reply(char address, std::string_view data, char tail) {
  std::string body{data};
  body += tail;
  std::string frame{STX, address};
  frame += body;
  frame += checksum_digits(frame_checksum(address, body));
  frame += ETX;
  return frame;
}

Request parse_request(std::string bytes) {
  Request request;
  request.bytes = std::move(bytes);
  const std::string& b = request.bytes;
  // STX, address, at least one payload character, two digits, ETX.
  if (b.size() < 6 || b.front() != STX || b.back() != ETX) return request;
  request.well_formed = true;
  request.address = b[1];
  // The 5 bytes taken off are STX, address, two digits and ETX; the size check above leaves at
  // least one character.
  request.payload = b.substr(2, b.size() - 5);
  request.checksum = frame_checksum(request.address, request.payload);
  request.checksum_ok = b.substr(b.size() - 3, 2) == checksum_digits(request.checksum);
  return request;
}

std::vector<LineEvent> RequestReader::feed(std::string_view chunk) {
  std::vector<LineEvent> events;
  std::string noise;
  auto flush_noise = [&] {
    if (!noise.empty()) events.push_back({LineEvent::Kind::noise, std::move(noise), {}});
    noise.clear();
  };
  for (char c : chunk) {
    if (c == STX) {
      flush_noise();
      // A second STX before the ETX abandons the frame begun earlier, so the reader gets back in
      // step at once.
      if (in_frame_) events.push_back({LineEvent::Kind::noise, std::move(frame_), {}});
      frame_.assign(1, STX);
      in_frame_ = true;
      continue;
    }
    if (!in_frame_) {
      noise += c;
      continue;
    }
    frame_ += c;
    // ETX is tested before the length, so a frame whose 128th byte is its ETX still counts.
    if (c == ETX) {
      events.push_back({LineEvent::Kind::frame, frame_, parse_request(frame_)});
      in_frame_ = false;
    } else if (frame_.size() >= max_frame) {
      events.push_back({LineEvent::Kind::overlong, std::move(frame_), {}});
      in_frame_ = false;
    }
  }
  flush_noise();
  return events;
}

}  // namespace sim
