#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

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

TEST(StopMasks, EveryByteValueIsClassedAsByTheTable) {
  for (int b = 0; b < 256; ++b) {
    for (unsigned at : {0u, 7u, 15u}) {
      char block[kMaskBlock];
      for (char& c : block) c = 'x';
      block[at] = static_cast<char>(b);
      expect_same_masks(block, "byte " + std::to_string(b) + " at " + std::to_string(at));
      uint32_t bit = uint32_t{1} << at;
      EXPECT_EQ((stop_masks_plain(block).not_word & bit) == 0, (kCharClass[b] & (kClassLetter | kClassDigit)) != 0)
          << b;
      EXPECT_EQ((stop_masks_plain(block).not_blank & bit) == 0, (kCharClass[b] & kClassBlank) != 0) << b;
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
