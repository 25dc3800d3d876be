// tmlist --source -o FILE: never waits to open FILE, and leaves either the
// whole source there or the file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "test_support.h"
#include "tmlist_run.h"
#include "unprivileged_run.h"

namespace {

using kaldo_test::run_kaldo;
using kaldo_test::TempDir;
namespace fs = std::filesystem;

using tmlist_test::run_tmlist;
using tmlist_test::ToolRun;

const char* const kOldText = "' the old source\n";

// The example, built: its recovered source is some 5,600 bytes.
struct Built {
  TempDir dir;
  std::string source;  // what --source writes to standard output
  Built() {
    for (const auto& file : fs::directory_iterator(fs::path(KALDO_SOURCE_DIR) / "examples"))
      fs::copy_file(file.path(), dir.path / file.path().filename());
    EXPECT_EQ(run_kaldo(dir, {"PUMP"}).code, 0);
    ToolRun r = run_tmlist(dir, "--source PUMP");
    EXPECT_EQ(r.code, 0) << r.err;
    source = r.out;
    EXPECT_GT(source.size(), 2048u);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

// The whole run, the FIFO's open included, ends long before the run's timeout.
TEST(SourceOutput, AFifoWithoutAReaderIsRefusedAtOnce) {
  Built b;
  ASSERT_EQ(::mkfifo((b.dir.path / "OUT.TME").c_str(), 0644), 0);
  auto start = std::chrono::steady_clock::now();
  ToolRun r = run_tmlist(b.dir, "--source PUMP -o OUT.TME");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "tmlist: cannot write OUT.TME: a FIFO that nobody reads\n");
  EXPECT_TRUE(fs::is_fifo(b.dir.path / "OUT.TME"));
}

TEST(SourceOutput, AFifoWithAReaderGetsTheSource) {
  Built b;
  const fs::path fifo = b.dir.path / "OUT.TME";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ToolRun r = run_tmlist(b.dir, "--source PUMP -o OUT.TME");  // the source fits in the pipe
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(got, b.source);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A device is written, never replaced; /dev/stdout writes where standard
// output stands, after what was written there before.
TEST(SourceOutput, DevicesAndStandardOutputAreWrittenInPlace) {
  Built b;
  ToolRun r = run_tmlist(b.dir, "--source PUMP -o /dev/null");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  std::string cmd = "cd '" + b.dir.path.string() + "' && { echo before; timeout 20 '" TMLIST_BIN
                    "' --source PUMP -o /dev/stdout; } > tm.out 2> tm.err < /dev/null";
  int status = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << b.dir.read("tm.err");
  EXPECT_EQ(b.dir.read("tm.out"), "before\n" + b.source);
}

// Whole or not at all: replaced under the old file's mode, or, when a
// write fails (here past the file size limit), the old file as it was and
// no temporary file left behind; a new file is made only whole.
TEST(SourceOutput, AFailedWriteLeavesTheOldFile) {
  Built b;
  b.dir.write("OLD.TME", kOldText);
  fs::permissions(b.dir.path / "OLD.TME", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::vector<std::string> before = b.names();
  for (const char* output : {"OLD.TME", "NEW.TME"}) {
    // 1 block of 512 or 1,024 bytes, depending on the shell.
    std::string cmd = "cd '" + b.dir.path.string() + "' && timeout 20 sh -c 'ulimit -f 1; exec \"" TMLIST_BIN
                      "\" --source PUMP -o " + output + "' > tm.out 2> tm.err < /dev/null";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << output;
    EXPECT_EQ(b.dir.read("tm.err"), "tmlist: cannot write " + std::string(output) + ": File too large\n");
    EXPECT_EQ(b.names(), before) << output;
  }
  EXPECT_EQ(b.dir.read("OLD.TME"), kOldText);
  ToolRun r = run_tmlist(b.dir, "--source PUMP -o OLD.TME");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(b.dir.read("OLD.TME"), b.source);
  EXPECT_EQ(fs::status(b.dir.path / "OLD.TME").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(b.names(), before);
  // A new file gets the mode that any new file gets under the umask.
  r = run_tmlist(b.dir, "--source PUMP -o NEW.TME");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(b.dir.read("NEW.TME"), b.source);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(b.dir.path / "NEW.TME").permissions()), 0666 & ~mask);
}

// A file the user may not write is not replaced, though its folder would
// allow it; in a folder that takes no new file, a writable file is not
// rewritten in place either: a failed write would cut it.
TEST(SourceOutput, WhatCannotBeReplacedWholeIsLeftAlone) {
  Built b;
  b.dir.write("RO.TME", kOldText);
  fs::permissions(b.dir.path / "RO.TME", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(b.dir.path / "closed");
  b.dir.write("closed/RW.TME", kOldText);
  fs::permissions(b.dir.path / "closed/RW.TME", fs::perms::all);
  kaldo_test::ProgramRun r =
      kaldo_test::run_bound_by_file_modes(b.dir.path, TMLIST_BIN, {"--source", "PUMP", "-o", "RO.TME"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "tmlist: cannot write RO.TME: Permission denied\n");
  EXPECT_EQ(b.dir.read("RO.TME"), kOldText);
  const fs::perms read_and_search = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(b.dir.path / "closed", read_and_search);
  r = kaldo_test::run_bound_by_file_modes(b.dir.path, TMLIST_BIN, {"--source", "PUMP", "-o", "closed/RW.TME"});
  fs::permissions(b.dir.path / "closed", fs::perms::owner_all);  // for the folder's removal
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "tmlist: cannot write closed/RW.TME: no temporary file in its folder: Permission denied\n");
  EXPECT_EQ(b.dir.read("closed/RW.TME"), kOldText);
}

}  // namespace
