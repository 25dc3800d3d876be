// The folder a fuzz target translates in: one for the whole fuzzing process,
// removed when it ends, with the fuzzer's own working folder given back
// after every input.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "test_files.h"

namespace fuzz_files {

namespace fs = std::filesystem;

inline void put(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<std::string> get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline const fs::path& work_dir() {
  static const tremic_test::ProcessFolder dir("tremic_fuzz");
  return dir.path();
}

// The fuzzer's own relative paths (its corpus) must still work afterwards.
struct InWorkDir {
  fs::path saved = fs::current_path();
  InWorkDir() { fs::current_path(work_dir()); }
  ~InWorkDir() { fs::current_path(saved); }
};

// The keyword file that ships with kaldo.
inline const std::string& shipped_keywords() {
  static const std::string text = get(KALDO_OVL_PATH).value_or("");
  return text;
}

}  // namespace fuzz_files
