// A hash index over the entries of one of the two fixed tables, so that a
// lookup costs the same whatever the table's size. The table keeps the
// names; the index holds only entry numbers (1-based, 0 for a free slot)
// in open-addressing slots. Entries are only ever appended, so the owner
// brings the index up to date by adding the entries past `indexed`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

template <std::size_t Slots>
struct TableIndex {
  static_assert((Slots & (Slots - 1)) == 0, "a power of two");

  int16_t indexed = 0;  // entries 1 .. indexed are in the index
  std::array<int16_t, Slots> slots{};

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
    while (slots[i] != 0 && !same_key(slots[i])) i = (i + 1) & (Slots - 1);
    return i;
  }
};

// FNV-1a over the bytes of a name, each first passed through fold.
template <class Fold>
uint32_t name_hash(std::string_view name, Fold fold) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(fold(c));
    h *= 16777619u;
  }
  return h;
}
