// A fuzz input made of parts: the main part first, each further part after
// a marker of its own.
#pragma once

#include <string_view>

namespace fuzz_files {

// The part of input after marker up to the next marker, and input cut there.
inline std::string_view split_off(std::string_view& input, std::string_view marker) {
  std::size_t cut = input.find(marker);
  if (cut == std::string_view::npos) return {};
  std::string_view part = input.substr(cut + marker.size());
  input = input.substr(0, cut);
  return part;
}

}  // namespace fuzz_files
