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

  int16_t indexed = 0;  // entries 1 .. indexed are in the index
  std::array<int16_t, Slots> slots{};
  std::array<uint32_t, Slots> hashes{};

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

// One hash for both tables: the bytes of a name with bit 0x20 cleared, so
// that names spelled alike in any letter case (keywords) hash alike; the
// symbol table's exact comparison then tells such names apart. The name is
// taken eight bytes at a time.
inline uint32_t name_hash(std::string_view name) {
  constexpr uint64_t kFold = ~0x2020202020202020ull;
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const char* p = name.data();
  std::size_t left = name.size();
  uint64_t h = left;
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ (word & kFold)) * kMultiplier;
  }
  uint64_t tail = 0;
  for (std::size_t i = 0; i < left; ++i) tail |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  h = (h ^ (tail & kFold)) * kMultiplier;
  return static_cast<uint32_t>(h >> 32);
}
