/*
 * Turns link traffic into one text line per request, reply or batch of dropped bytes and hands it
 * to the sink held in the shared link state. Each trace function returns at once when no sink is
 * set; otherwise it starts the line with the clock, the direction and the bytes in hex, adds what
 * it knows of their meaning and writes the line whole. The helpers append to a string passed in,
 * so the order of calls is the order on the line.
 */
#include "trace.h"

#include <cstdio>
#include <string>

#include "link_state.h"
#include "port.h"
#include "printable.h"

namespace {

void append_hex(std::string& line, std::string_view bytes) {
  char hex[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X",
                  static_cast<unsigned char>(bytes[i]));
    line += hex;
  }
}

void append_quoted(std::string& line, std::string_view text, char quote) {
  line += quote;
  // Quotes and backslashes inside the text are passed for escaping too, so that the closing quote
  // stays unambiguous. The array has no ending zero, hence the explicit size.
  const char special[] = {quote, '\\'};
  line += escape_unprintable(text, {special, sizeof special});
  line += quote;
}

void append_field(std::string& line, const char* name, std::uint8_t value) {
  char text[16];
  std::snprintf(text, sizeof text, " %s=%02X", name, value);
  line += text;
}

std::string line_start(const char* direction, std::string_view bytes, bool cut) {
  std::string line = std::to_string(ms_clock());
  line += ' ';
  line += direction;
  line += ' ';
  if (bytes.empty()) line += '-';
  append_hex(line, bytes);
  if (cut) line += " ...";
  line += " |";
  return line;
}

// The sixteen characters from 0 to ? stand for 0 to 15, so : is 10.
bool is_checksum_digit(char c) { return c >= '0' && c <= '?'; }

void append_frame(std::string& line, std::string_view frame, std::uint8_t expected) {
  // The last four bytes are tail, low digit, high digit and end byte, so the frame needs at least
  // six bytes. In 02 31 06 30 35 30 03 the tail is at 3, the data is 06 and the checksum is 0 * 16
  // + 5.
  const std::size_t tail_at = frame.size() - 4;
  line += " addr=";
  append_quoted(line, frame.substr(1, 1), '\'');
  line += " data=";
  append_quoted(line, frame.substr(2, tail_at - 2), '"');
  line += " tail=";
  append_quoted(line, frame.substr(tail_at, 1), '\'');
  const char low = frame[tail_at + 1];
  const char high = frame[tail_at + 2];
  if (is_checksum_digit(low) && is_checksum_digit(high)) {
    const auto received = static_cast<std::uint8_t>((high - '0') * 16 + (low - '0'));
    append_field(line, "cs", received);
    if (received != expected) append_field(line, "expected", expected);
  } else {
    line += " cs=?";
    append_field(line, "expected", expected);
  }
}

void finish(std::string& line, const char* error, std::int16_t result) {
  if (error != nullptr) {
    line += " error=";
    line += error;
  }
  line += " result=";
  line += std::to_string(result);
  // The sink is not tested for null here, so callers must check tracing() first.
  link_state().trace->write_line(line);
}

}  // namespace

// Just the pointer is kept: the sink must outlive its use, and null turns the trace off.
void trace_to(TraceSink* sink) { link_state().trace = sink; }

bool tracing() { return link_state().trace != nullptr; }

void trace_request(const SentRequest& request) {
  if (!tracing()) return;
  std::string line = line_start("TX", request.bytes, false);
  line += " addr=";
  append_quoted(line, std::string_view(&request.address, 1), '\'');
  line += " payload=";
  append_quoted(line, request.payload, '"');
  append_field(line, "cs", request.checksum);
  const char* error = request.result == -1   ? "send"
                      : request.result == -2 ? "payload-limit"
                                             : nullptr;
  finish(line, error, request.result);
}

void trace_reply(const CollectedReply& reply) {
  if (!tracing()) return;
  std::string line = line_start("RX", reply.bytes, reply.bytes_cut);
  if (reply.complete)
    append_frame(line, reply.frame, reply.expected_checksum);
  else
    line += " incomplete";
  finish(line, reply.error, reply.result);
}

void trace_dropped(std::string_view bytes, bool cut) {
  if (!tracing()) return;
  std::string line = line_start("RX", bytes, cut);
  line += " dropped";
  link_state().trace->write_line(line);
}
