#include "occurrence_index.h"

#include <algorithm>

#include "state.h"

namespace lsp {

void OccurrenceIndex::add(Occurrence o) {
  auto file = taken_.find(o.uri);
  if (file == taken_.end()) file = taken_.emplace(o.uri, std::vector<std::size_t>{}).first;
  std::vector<std::size_t>& begins = file->second;
  if (begins.empty() || begins.back() < o.begin) {
    begins.push_back(o.begin);
  } else {
    auto at = std::lower_bound(begins.begin(), begins.end(), o.begin);
    if (*at == o.begin) return;
    begins.insert(at, o.begin);
  }
  all_.push_back(std::move(o));
}

const Occurrence* OccurrenceIndex::at(const std::string& uri, std::size_t offset) const {
  for (const Occurrence& o : all_)
    if (o.uri == uri && o.begin <= offset && offset <= o.end) return &o;
  return nullptr;
}

std::vector<const Occurrence*> OccurrenceIndex::of(int16_t entry) const {
  std::vector<const Occurrence*> out;
  for (const Occurrence& o : all_)
    if (o.entry == entry) out.push_back(&o);
  return out;
}

int16_t resolve_in_scope(const Translator& t, std::string_view name, std::string_view scope) {
  int16_t in_main = 0;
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
