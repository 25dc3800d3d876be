// Every place a run met a name, with the symbol entry kaldo took it for:
// the declarations of pass 1 and the uses it resolved (pass 2 and the
// constant expressions), a `procedure` scope name among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_set>
#include <string>
#include <vector>

struct Translator;

namespace lsp {

struct Occurrence {
  int16_t entry = 0;
  std::string uri;
  std::size_t begin = 0, end = 0;  // byte offsets of the name in the file's text
  std::string scope;               // where kaldo looked it up
  bool declaration = false;
};

class OccurrenceIndex {
 public:
  // Keeps one occurrence per place: the first one told.
  void add(Occurrence o);
  // The occurrence at offset in uri (its end included), or null.
  const Occurrence* at(const std::string& uri, std::size_t offset) const;
  // Every occurrence of an entry, in the order the run met them.
  std::vector<const Occurrence*> of(int16_t entry) const;
  const std::vector<Occurrence>& all() const { return all_; }

 private:
  std::vector<Occurrence> all_;
  // URI: the begins held, sorted (names come mostly in reading order, so
  // nearly every one is appended).
  std::map<std::string, std::vector<std::size_t>, std::less<>> taken_;
};

// The entry a name means in scope, as kaldo looks it up: the scope's own,
// else Main's; the newest of each. 0: none.
int16_t resolve_in_scope(const Translator& t, std::string_view name, std::string_view scope);

// The procedure entry of that name (the scope it opens), or 0.
int16_t procedure_entry(const Translator& t, std::string_view name);

}  // namespace lsp
