// Looking for the newline of a text line 16 bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr std::size_t kLineBlock = 16;

// Bit i set when byte i of the 16 at block is an LF; one byte at a time.
inline uint32_t lf_bits_plain(const unsigned char* block) {
  uint32_t bits = 0;
  for (std::size_t i = 0; i < kLineBlock; ++i)
    if (block[i] == '\n') bits |= uint32_t{1} << i;
  return bits;
}

// As lf_bits_plain, with one vector comparison where there is one.
inline uint32_t lf_bits(const unsigned char* block) {
#if defined(__SSE2__)
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
#else
  return lf_bits_plain(block);
#endif
}

// Copies the 16 bytes at from to to and gives their lf_bits.
inline uint32_t copy_block_lf_bits(char* to, const unsigned char* from) {
#if defined(__SSE2__)
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
#else
  std::memcpy(to, from, kLineBlock);
  return lf_bits_plain(from);
#endif
}

// The position of the first LF in from[0, n), or n when there is none.
// Reads whole blocks: up to kLineBlock - 1 bytes past from + n.
inline std::size_t find_lf(const unsigned char* from, std::size_t n) {
  for (std::size_t at = 0; at < n; at += kLineBlock) {
    if (uint32_t bits = lf_bits(from + at)) {
      std::size_t lf = at + static_cast<std::size_t>(__builtin_ctz(bits));
      return lf < n ? lf : n;
    }
  }
  return n;
}
