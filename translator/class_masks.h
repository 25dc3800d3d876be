// Character classes of a block of 16 bytes at once, as bit masks (bit i:
// byte i) of the bytes that end a scan, so that the length of a run is a
// count of trailing zeros rather than a step per character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lexer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr unsigned kMaskBlock = 16;

// Bits from kMaskBlock up are all set: a run that fills the block stops there.
struct StopMasks {
  uint32_t not_word = 0;    // neither letter nor digit: ends an identifier
  uint32_t not_blank = 0;   // neither ' ' nor '\t'
  uint32_t string_end = 0;  // '"' or '\n': ends the text of a string constant
};

constexpr uint32_t kPastBlock = ~((uint32_t{1} << kMaskBlock) - 1);

// The bytes before the first stop of a mask: kMaskBlock when the block has none.
// (Never zero: the bits past the block are set.)
inline std::size_t run_length(uint32_t stops) {
  return static_cast<std::size_t>(__builtin_ctzll(uint64_t{stops}));
}

// A byte at a time, with the lexer's class table.
inline StopMasks stop_masks_plain(const char* block) {
  StopMasks m{kPastBlock, kPastBlock, kPastBlock};
  for (unsigned i = 0; i < kMaskBlock; ++i) {
    uint8_t cls = kCharClass[static_cast<unsigned char>(block[i])];
    if (!(cls & (kClassLetter | kClassDigit))) m.not_word |= uint32_t{1} << i;
    if (!(cls & kClassBlank)) m.not_blank |= uint32_t{1} << i;
    if (block[i] == '"' || block[i] == '\n') m.string_end |= uint32_t{1} << i;
  }
  return m;
}

#if defined(__SSE2__)
// Zero for each byte in [lo, lo + count): the distance from lo, saturated
// past the range, is then zero.
inline __m128i distance_past(__m128i bytes, char lo, int count) {
  __m128i from_lo = _mm_sub_epi8(bytes, _mm_set1_epi8(lo));
  return _mm_subs_epu8(from_lo, _mm_set1_epi8(static_cast<char>(count - 1)));
}

inline uint32_t bits_of(__m128i lanes) { return static_cast<uint32_t>(_mm_movemask_epi8(lanes)); }

inline StopMasks stop_masks_sse2(const char* block) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  // Setting bit 5 folds 'A'..'Z' onto 'a'..'z' and nothing else onto them.
  __m128i past_letters = distance_past(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
  __m128i past_digits = distance_past(bytes, '0', 10);
  __m128i word = _mm_cmpeq_epi8(_mm_min_epu8(past_letters, past_digits), _mm_setzero_si128());
  __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
  __m128i string_end =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  StopMasks m;  // what a caller does not use, the compiler leaves out
  m.not_word = ~bits_of(word);
  m.not_blank = ~bits_of(blank);
  m.string_end = bits_of(string_end) | kPastBlock;
  return m;
}
#endif

// The masks of the kMaskBlock bytes at block, all of which must be readable.
inline StopMasks stop_masks(const char* block) {
#if defined(__SSE2__)
  return stop_masks_sse2(block);
#else
  return stop_masks_plain(block);
#endif
}
