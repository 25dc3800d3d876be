// The limits every test runs under: what a test and the programs it starts
// may write, and the folders they leave.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using tremic_test::kMaxTestFileBytes;
using tremic_test::ProcessFolder;

TEST(TestFileLimit, AProgramATestStartsIsStoppedAtTheLimit) {
  ProcessFolder dir("tremic_harness");
  const fs::path big = dir.path() / "BIG";
  // One byte more than the cap: the file fills up to exactly the limit, and the write of the last
  // byte raises the signal. The single quotes keep a folder name with spaces in one piece for the
  // shell.
  const std::string command =
      "head -c " + std::to_string(kMaxTestFileBytes + 1) + " /dev/zero > '" + big.string() + "'";
  const int status = std::system(command.c_str());
  // Ended by SIGXFSZ, as the shell reports it or as the command itself.
  EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGXFSZ) ||
              (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ))
      << status;
  EXPECT_EQ(fs::file_size(big), kMaxTestFileBytes);
}

TEST(TestFileLimit, AWriteOfTheTestItselfPastTheLimitFails) {
  ProcessFolder dir("tremic_harness");
  const fs::path big = dir.path() / "BIG";
  // With SIGXFSZ ignored, a write past the limit returns an error instead of ending this process,
  // so the refusal can be checked.
  struct sigaction ignore{}, saved{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved);
  std::FILE* out = std::fopen(big.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::string block(1 << 20, 'x');
  bool refused = false;
  // The <= allows one block more than fits: with a cap of 2 MiB, blocks start at 0, 1 and 2 MiB,
  // and the third is refused. Flushing each block brings the failure out here, not at fclose.
  for (rlim_t written = 0; written <= kMaxTestFileBytes && !refused; written += block.size())
    refused = std::fwrite(block.data(), 1, block.size(), out) != block.size() || std::fflush(out) != 0;
  std::fclose(out);
  ::sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_TRUE(refused);
  EXPECT_EQ(fs::file_size(big), kMaxTestFileBytes);
}

TEST(TestFileLimit, ASmallerLimitOfATestStays) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit smaller = saved;
  smaller.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &smaller), 0);
  // 4096 is already below the cap, so the call must return without touching the limit. The saved
  // limit is put back before the check, so later tests run under the usual one.
  tremic_test::cap_file_size();
  rlimit now{};
  ::getrlimit(RLIMIT_FSIZE, &now);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(now.rlim_cur, 4096u);
}

TEST(TestFolder, IsRemovedWithWhatItHoldsButNotByAForkedChild) {
  // The optional lets reset() run the destructor at a chosen point, while the test can still look
  // at the disk.
  std::optional<ProcessFolder> dir;
  dir.emplace("tremic_harness");
  const fs::path path = dir->path();
  fs::create_directories(path / "sub");
  std::FILE* f = std::fopen((path / "sub" / "FILE").c_str(), "w");
  std::fclose(f);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child's copy holds the parent's process id as owner, so its destructor removes nothing.
    // _exit then ends the child without running the rest of the tests or flushing stdio buffers
    // copied from the parent.
    dir.reset();
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(fs::exists(path / "sub" / "FILE"));
  dir.reset();
  EXPECT_FALSE(fs::exists(path));
}

TEST(TestFolder, IsKeptAndNamedWhenAsked) {
  ::setenv("TREMIC_KEEP_TEST_FILES", "1", 1);
  std::optional<ProcessFolder> dir;
  dir.emplace("tremic_harness");
  // A copy, since path() returns a reference into the object that reset() destroys.
  const fs::path path = dir->path();
  ::testing::internal::CaptureStderr();
  dir.reset();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TREMIC_KEEP_TEST_FILES");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(said, "kept " + path.string() + "\n");
  // The variable is unset by now, so this call really deletes the folder that was kept.
  tremic_test::remove_test_folder(path);
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
