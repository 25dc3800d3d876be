// What a test run may leave on the disk. Every test program caps the size of
// the files it writes (TREMIC_TEST_FILE_LIMIT_MB, set by the build), and the
// limit is inherited by every program it starts: a faulty build that loops
// while writing a listing meets SIGXFSZ instead of filling the disk. A
// test's folders are removed at its end, failed or not, unless
// TREMIC_KEEP_TEST_FILES is set.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tremic_test {

inline constexpr rlim_t kMaxTestFileBytes = rlim_t{TREMIC_TEST_FILE_LIMIT_MB} << 20;

// Lowers the soft limit only, so a test may still set a smaller one of its
// own, or give its own back.
inline void cap_file_size() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur <= kMaxTestFileBytes) return;
  limit.rlim_cur = limit.rlim_max < kMaxTestFileBytes ? limit.rlim_max : kMaxTestFileBytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

inline bool keep_test_files() {
  const char* keep = std::getenv("TREMIC_KEEP_TEST_FILES");
  return keep != nullptr && *keep != '\0';
}

// Removes a test's folder with everything in it, or names it on standard
// error when it is to be kept.
inline void remove_test_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  if (keep_test_files()) {
    std::fprintf(stderr, "kept %s\n", folder.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// A fresh folder PREFIX_XXXXXX in $TMPDIR (or /tmp) for the whole process,
// removed when the process that made it ends normally (a forked child leaves
// it alone).
class ProcessFolder {
 public:
  explicit ProcessFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;
  ~ProcessFolder() {
    if (::getpid() == owner_) remove_test_folder(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  pid_t owner_ = ::getpid();
};

}  // namespace tremic_test
