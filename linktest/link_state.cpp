/*
 * Keeps the single link record that the whole program shares, and aborts when it is requested
 * while unbound.
 */
#include "link_state.h"

#include <cstdio>
#include <cstdlib>

namespace {

LinkState state;
bool bound = false;

[[noreturn]] void unbound_use() {
  std::fputs("linktest: internal error: the serial line was used before it was bound\n", stderr);
  std::abort();
}

}  // namespace

void link_bind(Int14& bios, MsClock& clock, TraceSink* trace) {
  // Starting afresh also clears late_replies_seen, so nothing learnt on an earlier binding carries
  // over.
  state = LinkState{};
  state.bios = &bios;
  state.clock = &clock;
  state.trace = trace;
  bound = true;
}

void link_unbind() {
  state = LinkState{};
  bound = false;
}

bool link_bound() { return bound; }

LinkState& link_state() {
  if (!bound) unbound_use();
  return state;
}
