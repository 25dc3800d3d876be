// Every place a run met a name, with the symbol entry kaldo took it for:
// the declarations of pass 1 and the uses it resolved (pass 2 and the
// constant expressions), a `procedure` scope name among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct Translator;

namespace lsp {

struct Occurrence {
  int16_t entry = 0;
  std::string_view uri;  // held by the index
  std::size_t begin = 0, end = 0;  // byte offsets of the name in the file's text
  std::string_view scope;          // where kaldo looked it up; held by the index
  bool declaration = false;
};

// The occurrences of a run. A run tells some places twice (a constant
// expression read in both passes): one occurrence per place is kept, a
// declaration, else the first one told. Adding is cheap, since a run tells every use of every
// name; the index by place is made when first asked for, and adding again
// undoes it (and leaves what was handed out before dangling).
class OccurrenceIndex {
 public:
  OccurrenceIndex() = default;
  OccurrenceIndex(OccurrenceIndex&&) = default;
  OccurrenceIndex& operator=(OccurrenceIndex&&) = default;

  // The URI and scope are copied into the index.
  void add(const Occurrence& o);
  // The index's own copy of a URI or scope, for add_held.
  std::string_view hold(std::string_view text);
  // Adds an occurrence whose URI and scope hold gave.
  void add_held(const Occurrence& o) {
    all_.push_back(o);
    indexed_ = false;
  }
  void reserve(std::size_t n) { all_.reserve(n); }
  // How many were added (before the index drops the places told twice).
  std::size_t size() const { return all_.size(); }
  // The occurrence at offset in uri (its end included), or null.
  const Occurrence* at(std::string_view uri, std::size_t offset) const;
  // Every occurrence of an entry, in the order the run met them.
  std::vector<const Occurrence*> of(int16_t entry) const;
  const std::vector<Occurrence>& all() const;

 private:
  void make_index() const;

  std::set<std::string, std::less<>> texts_;  // the URIs and scopes: nodes never move
  mutable std::vector<Occurrence> all_;       // in the order told, until indexed
  mutable std::vector<std::uint32_t> by_place_;  // into all_, by URI and begin
  mutable bool indexed_ = true;
};

// The entry a name means in scope, as kaldo looks it up: the scope's own,
// else Main's; the newest of each. 0: none.
int16_t resolve_in_scope(const Translator& t, std::string_view name, std::string_view scope);

// The procedure entry of that name (the scope it opens), or 0.
int16_t procedure_entry(const Translator& t, std::string_view name);

}  // namespace lsp
