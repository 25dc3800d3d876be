// Test doubles below the port layer, for the tests and the fuzzer: a clock
// that moves only when told, and a scripted interrupt 14h with a terminal
// behind it that answers requests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/int14.h"

class FakeClock final : public MsClock {
 public:
  std::int32_t now_ms() override { return now; }
  std::int32_t now = 0;
};

// One character on its way in.
struct Incoming {
  char byte;
  std::uint8_t line_error = 0;  // AH of the receive call
  bool overrun = false;         // shown by the status call along with data ready
  int idle_polls = 0;           // status calls that find nothing before this one is ready
};

class FakeLine final : public Int14 {
 public:
  explicit FakeLine(FakeClock& clock) : clock_(clock) {}
  void call(const Regs& in, Regs& out) override;

  void queue(std::string_view bytes, int idle_polls_before_first = 0);

  // How the line behaves.
  bool transmitter_ready = true;
  std::uint8_t send_status = 0x60;
  std::uint8_t init_status = 0x00;
  bool init_fails = false;          // the device cannot be set up: carry set
  std::int32_t ms_per_status = 1;   // the clock moves on with every status call
  // Reading the status clears an overrun it shows, as on a UART; otherwise
  // it is shown until its character is received.
  bool overrun_clears_on_status = false;
  // Line trouble for the character sent as number n (from 1; 0: none): the
  // transmitter never gets ready for it, or function 1 reports a time-out
  // and the character is lost.
  int stuck_before_send = 0;
  int failing_send = 0;
  // More calls than this end the program (a wait that never ends); 0: no limit.
  long call_limit = 0;
  // Off: functions, sent, ports and inits are not kept (long fuzz runs).
  bool record = true;
  std::deque<Incoming> incoming;
  // Called with the whole frame (STX .. ETX) each time an ETX is sent.
  std::function<void(const std::string&)> on_request;
  // Called with every character that function 1 puts on the line.
  std::function<void(char)> on_send;

  // What happened.
  std::string functions;  // one digit per call: '0'..'3'
  std::string sent;       // every character given to function 1
  std::vector<std::uint16_t> ports;  // DX of every call
  std::vector<Regs> inits;
  long calls = 0;
  int sends = 0;  // characters function 1 was given
  int overruns_shown = 0;  // status calls that showed an overrun
  int count(char function) const;

 private:
  void send(const Regs& in, Regs& out);
  void status(Regs& out);

  FakeClock& clock_;
  std::string frame_;
};

// The reply frame a terminal sends: STX address data tail checksum ETX.
std::string reply_frame(char address, std::string_view data, char tail = '0');

// Answers request frames on a FakeLine by payload. Replies to a payload are
// used in order and the last one repeats; nullopt is silence. Unknown
// payloads get no answer.
class ScriptedTerminal {
 public:
  explicit ScriptedTerminal(FakeLine& line, char address = '1');
  void answer(const std::string& payload, std::vector<std::optional<std::string>> replies);
  void answer_all(const std::map<std::string, std::vector<std::optional<std::string>>>& script);

  std::vector<std::string> requests;   // payloads in the order received
  std::vector<std::string> malformed;  // frames with a bad checksum or layout

 private:
  void receive(const std::string& frame);

  FakeLine& line_;
  char address_;
  std::map<std::string, std::vector<std::optional<std::string>>> script_;
  std::map<std::string, std::size_t> used_;
};

inline const std::string ack(1, '\x06');
