// The complete successful session shared by the end-to-end tests: the
// terminal's scenario and the screen linktest must show for it.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"
#include "sequence.h"

namespace test_support {

// The card's account data as linktest must show it decoded.
inline const std::string clear_track = "5044123456789012345=29121011234567890";

// What the card carries: the clear data with the low bits that linktest's key
// selects inverted. Inverting them again decodes it.
inline std::string scrambled(const std::string& clear) {
  std::string out = clear;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= track_key[i] & 7;
  return out;
}

// Status bits 0x40 0x41 0x43 0x5F, a card, seven keys, pump 1 ready with
// 123.45 litres, pump 2 already delivering with 2.50 litres.
inline std::vector<std::string> good_terminal() {
  return {"--status", "@AC_", "--card", scrambled(clear_track), "--keys", "4711235",
          "--pump1-volume", "12345", "--pump2-status", ")", "--pump2-volume", "250"};
}

// The fixture session_ok.stdout with the track data as received filled in.
inline std::string expected_good_session() {
  std::string text = read_file(std::string(SIM_FIXTURES) + "/session_ok.stdout");
  const std::string mark = "{track}";
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), scrambled(clear_track));
  return text;
}

}  // namespace test_support
