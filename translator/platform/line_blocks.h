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

// Copies n bytes (n >= kLineBlock) from from to to, reading and writing
// nothing past them; true when none of them is an LF. The plain form.
inline bool copy_lf_free_plain(char* to, const unsigned char* from, std::size_t n) {
  std::memcpy(to, from, n);
  return std::memchr(from, '\n', n) == nullptr;
}

// As copy_lf_free_plain, in blocks (two a step, the last one overlapping
// the one before), the comparisons gathered and looked at once at the end.
inline bool copy_lf_free(char* to, const unsigned char* from, std::size_t n) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  if (n <= 2 * kLineBlock) {  // the usual line: two blocks, the second one overlapping
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - kLineBlock));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - kLineBlock), b);
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, lf), _mm_cmpeq_epi8(b, lf))) == 0;
  }
  __m128i found = _mm_setzero_si128();
  std::size_t at = 0;
  for (; at + 2 * kLineBlock <= n; at += 2 * kLineBlock) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + kLineBlock));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + kLineBlock), b);
    found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(a, lf), _mm_cmpeq_epi8(b, lf)));
  }
  if (at + kLineBlock <= n) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), a);
    found = _mm_or_si128(found, _mm_cmpeq_epi8(a, lf));
  }
  __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - kLineBlock));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - kLineBlock), last);
  found = _mm_or_si128(found, _mm_cmpeq_epi8(last, lf));
  return _mm_movemask_epi8(found) == 0;
#else
  return copy_lf_free_plain(to, from, n);
#endif
}
