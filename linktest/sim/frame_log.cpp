/*
 * Renders line traffic as text and writes it to standard error with a time stamp.
 * describe_received and describe_sent only build strings, both from hex_bytes and quoted, and
 * FrameLog::write prints what it is given. Since write goes through stderr, its output follows
 * when main points that descriptor at a log file.
 */
#include "frame_log.h"

#include <cstdio>

namespace sim {
namespace {

// Indexed by character code, so the order must stay; DEL lies outside the table and is handled in
// quoted.
constexpr const char* control_names[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

std::string hex_byte(unsigned char byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string character(char c) { return "'" + std::string(1, c) + "'"; }

std::string describe_request(const Request& request, char own_address) {
  // The other fields are filled in only for a well-formed frame, so this test must come first. The
  // checksum comes before the address, so a damaged frame is reported as damaged whichever
  // terminal it names.
  if (!request.well_formed) return ": malformed frame, ignored";
  std::string text = "  addr " + character(request.address) + " payload " +
                     quoted(request.payload);
  const std::string expected = checksum_digits(request.checksum);
  if (!request.checksum_ok)
    return text + " checksum digits " + quoted(request.bytes.substr(request.bytes.size() - 3, 2)) +
           ", expected " + quoted(expected) + ": ignored";
  if (request.address != own_address) return text + ": not for this terminal, ignored";
  return text + " checksum ok";
}

}  // namespace

std::string hex_bytes(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (!text.empty()) text += ' ';
    // Where char is signed, 0xA5 would otherwise be a negative number; the cast keeps it at 165.
    text += hex_byte(static_cast<unsigned char>(c));
  }
  return text;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned for the comparisons below: a negative char would pass as less than 32 and index
    // before the start of control_names.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32)
      out += std::string("<") + control_names[byte] + ">";
    else if (byte == 0x7F)
      out += "<DEL>";
    else if (byte > 0x7F)
      out += "<" + hex_byte(byte) + ">";
    else
      out += c;
  }
  return out + "\"";
}

std::string describe_received(const LineEvent& event, char own_address) {
  const std::string bytes = "rx " + hex_bytes(event.bytes);
  switch (event.kind) {
    case LineEvent::Kind::noise:
      return bytes + "  noise outside a frame";
    case LineEvent::Kind::overlong:
      return bytes + ": no ETX within " + std::to_string(RequestReader::max_frame) +
             " bytes, dropped";
    case LineEvent::Kind::frame:
      break;
  }
  return bytes + describe_request(event.request, own_address);
}

std::string describe_sent(const Transmission& sent, char address, std::string_view data,
                          char tail) {
  // The hex shows the bytes with their faults, while address, data and tail are the arguments as
  // passed. After a wrong-address fault the two differ, and the fault note says why.
  std::string text = "tx " + hex_bytes(sent.bytes) + "  addr " + character(address) +
                     " data " + quoted(data) + " tail " + character(tail);
  if (!sent.faults.empty()) text += " [fault: " + sent.faults + "]";
  return text;
}

FrameLog::FrameLog() : start_(std::chrono::steady_clock::now()) {}

void FrameLog::write(std::string_view line) const {
  // The steady clock keeps the stamps from jumping when the system time is set. 12345 ms prints as
  // "  12.345".
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  // A string_view need not end in a NUL, so the length is passed along with the pointer.
  std::fprintf(stderr, "%4lld.%03lld %.*s\n", static_cast<long long>(elapsed.count() / 1000),
               static_cast<long long>(elapsed.count() % 1000), static_cast<int>(line.size()),
               line.data());
}

}  // namespace sim
