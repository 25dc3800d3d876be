// Protocol trace for field use: one line for every request frame sent and one
// for every reply collected, stamped with ms_clock.
//
//   <ms> TX <hex bytes> | addr='1' payload="V" cs=65 result=0
//   <ms> RX <hex bytes> | addr='1' data="\x06" tail='0' cs=05 result=0
//   <ms> RX <hex bytes> | addr='1' data="\x06" tail='0' cs=15 expected=05 error=checksum result=-4
//   <ms> RX -           | incomplete error=time-out result=-3
//   <ms> RX <hex bytes> | dropped
//
// RX bytes are everything received for the reply, noise before an STX included.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/trace_file.h"

// The trace of the bound link state; nullptr switches it off (the default).
void trace_to(TraceSink* sink);
bool tracing();

struct SentRequest {
  std::string_view bytes;  // what went out on the line
  char address;
  std::string_view payload;
  std::uint8_t checksum;
  std::int16_t result;  // 0 when the whole frame went out, else link_transact's code
};

struct CollectedReply {
  std::string_view bytes;  // every byte received
  bool bytes_cut;          // more arrived than bytes holds
  std::string_view frame;  // from the last STX; meaningful when complete
  bool complete;           // a whole frame reached the checks
  std::uint8_t expected_checksum;
  const char* error;  // nullptr on success
  std::int16_t result;  // link_transact's code
};

void trace_request(const SentRequest& request);
void trace_reply(const CollectedReply& reply);
// Bytes dropped before a request or after a failed transaction: a late reply
// or the rest of a broken one. cut: more were dropped than bytes holds.
void trace_dropped(std::string_view bytes, bool cut);
