#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "class_masks.h"

namespace {

void expect_same_masks(const char* block, const std::string& what) {
  StopMasks plain = stop_masks_plain(block);
  StopMasks fast = stop_masks(block);
  EXPECT_EQ(fast.not_word, plain.not_word) << what;
  EXPECT_EQ(fast.not_blank, plain.not_blank) << what;
  EXPECT_EQ(fast.string_end, plain.string_end) << what;
}

TEST(StopMasks, PlainMasksMarkEachClass) {
  const char block[kMaskBlock + 1] = "a Z\t9_\"\n@[`{/:\xE9";  // and the NUL at 15
  StopMasks m = stop_masks_plain(block);
  // Letters and digits at 0, 2, 4; everything past the block is a stop.
  EXPECT_EQ(m.not_word, ~uint32_t{0b10101});
  EXPECT_EQ(m.not_blank, ~uint32_t{0b1010});
  EXPECT_EQ(m.string_end, kPastBlock | 0b11000000);
  EXPECT_EQ(run_length(m.not_word), 1u);
  EXPECT_EQ(run_length(stop_masks_plain("abcdefghijklmnop").not_word), kMaskBlock);
}

// The lexer's classes in their own words: letters A-Z and a-z, digits 0-9,
// blanks the space and the tab; '_' and the bytes from 0x80 are none of them.
bool named_letter(int b) {
  return std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").find(static_cast<char>(b)) !=
         std::string_view::npos;
}
bool named_digit(int b) { return std::string_view("0123456789").find(static_cast<char>(b)) != std::string_view::npos; }
bool named_blank(int b) { return b == ' ' || b == '\t'; }
bool ends_string_text(int b) { return b == '"' || b == '\n'; }

TEST(StopMasks, EveryByteValueIsClassedAsByTheTable) {
  for (int b = 0; b < 256; ++b) {
    for (unsigned at : {0u, 7u, 15u}) {
      char block[kMaskBlock];
      for (char& c : block) c = 'x';
      block[at] = static_cast<char>(b);
      std::string what = "byte " + std::to_string(b) + " at " + std::to_string(at);
      expect_same_masks(block, what);
      // 'x' elsewhere: a word byte, no blank, no end of string text.
      uint32_t bit = uint32_t{1} << at;
      uint32_t word_stops = kPastBlock | (named_letter(b) || named_digit(b) ? 0 : bit);
      uint32_t blank_stops = ~uint32_t{0} & ~(named_blank(b) ? bit : 0);
      uint32_t string_ends = kPastBlock | (ends_string_text(b) ? bit : 0);
      StopMasks m = stop_masks_plain(block);
      EXPECT_EQ(m.not_word, word_stops) << what;
      EXPECT_EQ(m.not_blank, blank_stops) << what;
      EXPECT_EQ(m.string_end, string_ends) << what;
    }
  }
}

TEST(StopMasks, FastMasksEqualThePlainOnesOnRandomBlocks) {
  std::mt19937 random(20261224);
  // Mostly the characters of programs, with every other byte now and then.
  const std::string usual = "aZz09 \t\"\n_&<>-'$.,;:()#@[`{/\x7f\x80\xff";
  for (int n = 0; n < 20000; ++n) {
    char block[kMaskBlock];
    for (char& c : block) {
      unsigned pick = random() % 4;
      c = pick == 0 ? static_cast<char>(random() % 256) : usual[random() % usual.size()];
    }
    expect_same_masks(block, "random block " + std::to_string(n));
    if (HasFailure()) break;
  }
}

}  // namespace
