// Everything the link layer works through beyond the register records: the
// BIOS, the clock, the trace and what it has learnt about the line. main, a
// test or the fuzzer binds it once; a call made while nothing is bound ends
// the program with a message instead of following a null pointer.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/int14.h"
#include "platform/trace_file.h"

// What recv_frame saw of the last reply, for the trace.
struct ReplySeen {
  char raw[256];
  int raw_count;
  bool raw_cut;
  const char* error;
  char frame[200];
  int frame_count;  // 0 until a whole frame reaches the checks
  std::uint8_t expected_checksum;
};

struct LinkState {
  Int14* bios = nullptr;
  MsClock* clock = nullptr;
  TraceSink* trace = nullptr;  // nullptr: no trace
  ReplySeen reply_seen{};
  // Set once a reply has come too late for its request: from then on the
  // line is given longer to fall quiet after a failed transaction.
  bool late_replies_seen = false;
};

// Binds a fresh record; a second call replaces the first.
void link_bind(Int14& bios, MsClock& clock, TraceSink* trace = nullptr);
void link_unbind();
bool link_bound();

// The bound record; without one the program ends with a message (abort).
LinkState& link_state();

// Binds for as long as it lives.
class LinkBinding {
 public:
  LinkBinding(Int14& bios, MsClock& clock, TraceSink* trace = nullptr) {
    link_bind(bios, clock, trace);
  }
  ~LinkBinding() { link_unbind(); }
  LinkBinding(const LinkBinding&) = delete;
  LinkBinding& operator=(const LinkBinding&) = delete;
};
