// A hash index over the entries of one of the two fixed tables, so that a
// lookup costs the same whatever the table's size. The table keeps the
// names; the index holds entry numbers (1-based, 0 for a free slot) in
// open-addressing slots, each with the hash of its entry's name, so that a
// probe compares names only when their hashes agree. Entries are only ever
// appended, so the owner brings the index up to date by adding the entries
// past `indexed`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <std::size_t Slots>
struct TableIndex {
  static_assert((Slots & (Slots - 1)) == 0, "a power of two");
  static constexpr std::size_t kSlots = Slots;

  int16_t indexed = 0;  // entries 1 .. indexed are in the index
  std::array<int16_t, Slots> slots;
  std::array<uint32_t, Slots> hashes;  // read only where a slot is taken

  TableIndex() : slots{}, hashes{} {}
  // An index whose owner clears it before its first use: its pages are not
  // touched until then.
  struct Uncleared {};
  explicit TableIndex(Uncleared) {}

  void clear() {
    indexed = 0;
    slots.fill(0);
  }

  // The slot that holds the entry whose key `same_key` accepts, or the free
  // slot where such an entry belongs. Slots holds more than twice the
  // table's entries, so a free slot is always found.
  template <class SameKey>
  std::size_t slot_for(uint32_t hash, SameKey same_key) const {
    std::size_t i = hash & (Slots - 1);
    while (slots[i] != 0 && !(hashes[i] == hash && same_key(slots[i]))) i = (i + 1) & (Slots - 1);
    return i;
  }

  void fill_slot(std::size_t slot, int16_t entry, uint32_t hash) {
    slots[slot] = entry;
    hashes[slot] = hash;
  }
};

namespace name_bytes {

inline uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A name of under 8 bytes as one word: two overlapping 4-byte halves, or
// under 4 bytes its first, middle and last bytes. Nothing past the name is
// read; longer names are taken in 8-byte words, the last one ending at the
// name's end.
inline uint64_t short_word(const char* p, std::size_t n) {
  if (n >= 4) return load32(p) | load32(p + n - 4) << 32;
  if (n == 0) return 0;
  return static_cast<uint64_t>(static_cast<unsigned char>(p[0])) |
         static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
         static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
}

}  // namespace name_bytes

// One hash for both tables: the bytes of a name with bit 0x20 cleared, so
// that names spelled alike in any letter case (keywords) hash alike; the
// symbol table's exact comparison then tells such names apart.
inline uint32_t name_hash(std::string_view name) {
  constexpr uint64_t kFold = ~0x2020202020202020ull;
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const char* p = name.data();
  std::size_t n = name.size();
  uint64_t h = (n + 1) * kMultiplier;
  if (n < 8) {
    h = (h ^ (name_bytes::short_word(p, n) & kFold)) * kMultiplier;
  } else {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = (h ^ (name_bytes::load64(p + i) & kFold)) * kMultiplier;
    h = (h ^ (name_bytes::load64(p + n - 8) & kFold)) * kMultiplier;
  }
  h = (h ^ (h >> 29)) * kMultiplier;  // spreads every byte over the top bits
  return static_cast<uint32_t>(h >> 32);
}

// An exact key for names of at most 8 bytes: the name's bytes in a word,
// the rest 0, and a hash of that word. Longer names take name_hash.
constexpr std::size_t kWordName = 8;

inline constexpr uint64_t kWordMasks[kWordName + 1] = {0,
                                                       0xFF,
                                                       0xFFFF,
                                                       0xFFFFFF,
                                                       0xFFFFFFFF,
                                                       0xFFFFFFFFFF,
                                                       0xFFFFFFFFFFFF,
                                                       0xFFFFFFFFFFFFFF,
                                                       ~0ull};

// The word of a name of n <= 8 bytes at the start of a buffer that may be
// read 8 bytes far: one load, the bytes past the name masked off.
inline uint64_t name_word_at(const char* p, std::size_t n) { return name_bytes::load64(p) & kWordMasks[n]; }

inline uint32_t word_hash(uint64_t word, std::size_t n) {
  uint64_t h = (word + n) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h >> 52);  // every byte reaches the low bits
}

// Exact equality of two names, compared a word at a time (names are short:
// a library call would cost more than the comparison).
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t n = a.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (name_bytes::load64(p + i) != name_bytes::load64(q + i)) return false;
    return name_bytes::load64(p + n - 8) == name_bytes::load64(q + n - 8);
  }
  if (n >= 4)
    return name_bytes::load32(p) == name_bytes::load32(q) &&
           name_bytes::load32(p + n - 4) == name_bytes::load32(q + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}
