// Character classes of a block of 16 bytes at once, as bit masks (bit i:
// byte i) of the bytes that end a scan, so that the length of a run is a
// count of trailing zeros rather than a step per character.
#pragma once

#include <bit>
#include <cstdint>

#include "lexer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr unsigned kMaskBlock = 16;

struct StopMasks {
  uint32_t not_word = 0;    // neither letter nor digit: ends an identifier
  uint32_t not_blank = 0;   // neither ' ' nor '\t'
  uint32_t string_end = 0;  // '"' or '\n': ends the text of a string constant
};

// The bytes up to the first stop of a mask: kMaskBlock when the block has none.
inline unsigned run_length(uint32_t stops) {
  return static_cast<unsigned>(std::countr_zero(stops | uint32_t{1} << kMaskBlock));
}

// A byte at a time, with the lexer's class table.
inline StopMasks stop_masks_plain(const char* block) {
  StopMasks m;
  for (unsigned i = 0; i < kMaskBlock; ++i) {
    uint8_t cls = kCharClass[static_cast<unsigned char>(block[i])];
    if (!(cls & (kClassLetter | kClassDigit))) m.not_word |= uint32_t{1} << i;
    if (!(cls & kClassBlank)) m.not_blank |= uint32_t{1} << i;
    if (block[i] == '"' || block[i] == '\n') m.string_end |= uint32_t{1} << i;
  }
  return m;
}

#if defined(__SSE2__)
// Whether each byte lies outside [lo, lo + count): shifted so that the
// range starts at the smallest signed byte, one signed comparison tells.
inline __m128i bytes_outside(__m128i bytes, char lo, int count) {
  __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmpgt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + count - 1)));
}

inline StopMasks stop_masks_sse2(const char* block) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  // Setting bit 5 folds 'A'..'Z' onto 'a'..'z' and nothing else onto them.
  __m128i not_letter = bytes_outside(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
  __m128i not_digit = bytes_outside(bytes, '0', 10);
  __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
  __m128i string_end =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  StopMasks m;  // what a caller does not use, the compiler leaves out
  m.not_word = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(not_letter, not_digit)));
  m.not_blank = static_cast<uint32_t>(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
  m.string_end = static_cast<uint32_t>(_mm_movemask_epi8(string_end));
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
