/*
 * Collects the names a run met and finds them again by place or by symbol entry. Adding only
 * appends; the first query calls make_index, which drops repeated places and builds the sorted
 * by_place_, and later queries reuse it until something is added. URIs are interned in texts_, so
 * one URI has one address and places are compared by pointer. The two free functions look up
 * kaldo's symbol table instead, from the newest entry down.
 */
#include "occurrence_index.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "state.h"

namespace lsp {

// Equal texts give a view of the same set node, so the same data() pointer; make_index and at
// depend on that when they compare URIs by address.
std::string_view OccurrenceIndex::hold(std::string_view text) {
  auto it = texts_.find(text);
  if (it == texts_.end()) it = texts_.emplace(text).first;
  return *it;
}

void OccurrenceIndex::add(const Occurrence& o) {
  Occurrence kept = o;
  kept.uri = hold(o.uri);
  kept.scope = hold(o.scope);
  add_held(kept);
}

// Sorts the places by URI and begin, a declaration and then the first told
// first among equal ones, and drops the others; all_ keeps the order told.
void OccurrenceIndex::make_index() const {
  if (indexed_) return;
  std::vector<std::uint32_t> order(all_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Occurrence &x = all_[a], &y = all_[b];
    // The order of addresses means nothing in itself, but it groups each file's places together,
    // and at must search with the same order. std::less is used because a plain < on unrelated
    // pointers has no guaranteed order.
    if (x.uri.data() != y.uri.data()) return std::less<const char*>()(x.uri.data(), y.uri.data());
    if (x.begin != y.begin) return x.begin < y.begin;
    return x.declaration && !y.declaration;
  });
  std::vector<bool> dropped(all_.size(), false);
  // Equal places are adjacent after the sort, so looking at the one before is enough, even when
  // that one is itself dropped.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const Occurrence &x = all_[order[i - 1]], &y = all_[order[i]];
    if (x.uri.data() == y.uri.data() && x.begin == y.begin) dropped[order[i]] = true;
  }
  std::vector<std::uint32_t> new_place(all_.size());
  std::size_t kept = 0;
  // Closes the gaps in place; kept never passes i, so nothing is overwritten before it is read.
  // With the second of three dropped, new_place is 0, 1, 1 and the third moves to index 1.
  for (std::size_t i = 0; i < all_.size(); ++i) {
    new_place[i] = static_cast<std::uint32_t>(kept);
    if (!dropped[i]) all_[kept++] = all_[i];
  }
  all_.resize(kept);
  by_place_.clear();
  by_place_.reserve(kept);
  for (std::uint32_t i : order)
    if (!dropped[i]) by_place_.push_back(new_place[i]);
  indexed_ = true;
}

const std::vector<Occurrence>& OccurrenceIndex::all() const {
  make_index();
  return all_;
}

const Occurrence* OccurrenceIndex::at(std::string_view uri, std::size_t offset) const {
  make_index();
  auto it = texts_.find(uri);
  if (it == texts_.end()) return nullptr;
  const char* key = it->data();
  // The last occurrence of the file beginning at or before offset.
  auto after = std::upper_bound(by_place_.begin(), by_place_.end(), offset, [&](std::size_t off, std::uint32_t i) {
    const Occurrence& o = all_[i];
    return key != o.uri.data() ? std::less<const char*>()(key, o.uri.data()) : off < o.begin;
  });
  if (after == by_place_.begin()) return nullptr;
  const Occurrence& o = all_[*(after - 1)];
  // The end is included so that a cursor just after a name finds it: a name at 4 to 7 answers for
  // offset 7, unless another begins at 7, which the search then reaches first.
  return o.uri.data() == key && o.begin <= offset && offset <= o.end ? &o : nullptr;
}

std::vector<const Occurrence*> OccurrenceIndex::of(int16_t entry) const {
  make_index();
  std::vector<const Occurrence*> out;
  for (const Occurrence& o : all_)
    if (o.entry == entry) out.push_back(&o);
  return out;
}

int16_t resolve_in_scope(const Translator& t, std::string_view name, std::string_view scope) {
  int16_t in_main = 0;
  // An entry of the scope itself wins at once, while one of Main is only remembered: with the name
  // in Main at 5 and in the scope at 3, the walk passes 5 and returns 3.
  for (int16_t i = t.usymb_idx; i > 0; --i) {
    const tab2& e = t.us_tab[i];
    if (e.id.view() != name) continue;
    if (e.proc.view() == scope) return i;
    if (e.proc.view() == "Main" && in_main == 0) in_main = i;
  }
  return in_main;
}

int16_t procedure_entry(const Translator& t, std::string_view name) {
  for (int16_t i = t.usymb_idx; i > 0; --i)
    if (t.us_tab[i].typ == 'P' && t.us_tab[i].id.view() == name) return i;
  return 0;
}

}  // namespace lsp
