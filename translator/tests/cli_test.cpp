// kaldo as a user meets it from a shell, a Makefile and CI: help and
// version, reproducible files, a full disk, an interrupted run, inputs that
// are not regular files, the installed tree, the README's Makefile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "expected_messages.h"
#include "test_support.h"
#include "unprivileged_run.h"

namespace {

using kaldo_test::read_file;
using kaldo_test::RunResult;
using kaldo_test::run_kaldo_process;
using kaldo_test::TempDir;
using kaldo_test::write_file;
namespace fs = std::filesystem;

fs::path examples() { return fs::path(KALDO_SOURCE_DIR) / "examples"; }

void copy_example(const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(examples())) fs::copy_file(e.path(), to / e.path().filename());
}

std::size_t entries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The exit status of a shell command run in dir, with its output.
int shell(const fs::path& dir, const std::string& command, std::string* output = nullptr) {
  std::string cmd = "cd '" + dir.string() + "' && " + command + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  std::size_t n;
  std::string out;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How a program ended.
struct Ending {
  bool signalled;
  int value;  // the signal, or the exit code
};

// ---- Help and version --------------------------------------------------

class InformativeOption : public ::testing::TestWithParam<const char*> {};

TEST_P(InformativeOption, PrintsOnStandardOutputCreatesNothingAndEndsWithZero) {
  TempDir dir;
  RunResult r = run_kaldo_process(dir, GetParam());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(entries(dir.path), 0u);
  EXPECT_EQ(r.screen.find("KALDO TREMIC"), std::string::npos);  // no banner
  if (std::string(GetParam()) == "--version") {
    EXPECT_EQ(r.screen.rfind("kaldo 2.01\nEdizione ", 0), 0u) << r.screen;
    RunResult banner = run_kaldo_process(dir, "");
    std::size_t at = banner.screen.find("Edizione ");
    EXPECT_EQ(r.screen.substr(11), banner.screen.substr(at, banner.screen.find('\n', at) + 1 - at));
  } else {
    for (const char* word : {"usage: kaldo NAME [/l | /s]", "/l", "/s", "KALDO_OVL",
                             "SOURCE_DATE_EPOCH", "NAME.TMA", "NAME.TMX", "NAME.SYM", "NAME.TXT"})
      EXPECT_NE(r.screen.find(word), std::string::npos) << word;
  }
}

const InformativeOption::ParamType kOptionsInformativeOptionCases[] = {
    "--help", "-h", "--version"
};
INSTANTIATE_TEST_SUITE_P(Options, InformativeOption, ::testing::ValuesIn(kOptionsInformativeOptionCases),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "Help" : info.index == 1 ? "H" : "Version");
                         });

// ---- Reproducible output -----------------------------------------------

TEST(Reproducible, SameSourceDateEpochGivesIdenticalFilesAtAnotherTimeAndZone) {
  TempDir first, second;
  const std::string stamp = "#DECLCONST\nBuilt$ \"STAMP\"\n#END\n#CODE\nPRINT Built\n#PAGE\nPRINT Built\n#END\n";
  for (const TempDir* d : {&first, &second}) {
    copy_example(d->path);
    d->write("STAMPED.TME", stamp);
  }
  const std::string epoch = "SOURCE_DATE_EPOCH=1717974302 ";  // Sun Jun 09 23:05:02 2024 UTC
  for (const char* prog : {"PUMP /s", "STAMPED /s"})
    ASSERT_EQ(run_kaldo_process(first, prog, "/dev/null", epoch + "TZ=UTC").code, 0) << prog;
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (const char* prog : {"PUMP /s", "STAMPED /s"})
    ASSERT_EQ(run_kaldo_process(second, prog, "/dev/null", epoch + "TZ=Asia/Tokyo").code, 0) << prog;
  for (const char* name : {"PUMP.TMA", "PUMP.TMX", "PUMP.SYM", "PUMP.TXT", "STAMPED.TMA",
                           "STAMPED.TMX", "STAMPED.SYM", "STAMPED.TXT"})
    EXPECT_EQ(first.read(name), second.read(name)) << name;
  std::string tma = first.read("STAMPED.TMA");
  EXPECT_NE(tma.find("\"Sun Jun 09 23:05:02 2024\""), std::string::npos);
  EXPECT_EQ(tma.substr(tma.size() - 390 + 11, 25), "Sun Jun 09 23:05:02 2024\n");
}

TEST(Reproducible, InvalidSourceDateEpochIsRefusedBeforeAnyFile) {
  TempDir dir;
  copy_example(dir.path);
  std::size_t before = entries(dir.path);
  RunResult r = run_kaldo_process(dir, "PUMP /l", "/dev/null", "SOURCE_DATE_EPOCH=tomorrow");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.errors.find("SOURCE_DATE_EPOCH=\"tomorrow\""), std::string::npos) << r.errors;
  EXPECT_EQ(entries(dir.path), before);
}

// ---- A full disk ---------------------------------------------------------

// A 64 KiB tmpfs, filled up after the example was put in it.
struct FullDisk : ::testing::Test {
  TempDir dir;
  fs::path mount_point = dir.path / "small";
  bool mounted = false;
  void SetUp() override {
    fs::create_directory(mount_point);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted = true;
    copy_example(mount_point);
    int fd = ::open((mount_point / "FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
    char block[512] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    ::close(fd);
  }
  void TearDown() override {
    if (mounted) ::umount(mount_point.c_str());
  }
};

TEST_F(FullDisk, WritesThatFailAreNumberedErrorsAndExitOne) {
  std::string out;
  int code = shell(mount_point, "'" KALDO_BIN "' PUMP /l </dev/null", &out);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find(kaldo_test::message(40) + ": PUMP.TMA: No space left on device\n\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("errori totali 0"), std::string::npos);
  EXPECT_NE(out.find("Errori - premere un tasto per proseguire"), std::string::npos);
}

// ---- A file size limit ---------------------------------------------------

// kaldo PUMP /l with files limited to `limit` bytes (ulimit -f) and SIGXFSZ
// as a fresh shell has it; the screen, and how the run ended.
Ending run_with_file_size_limit(const fs::path& dir, rlim_t limit, std::string* screen) {
  int out[2];
  if (::pipe(out) != 0) return {false, -1};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::chdir(dir.c_str());
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(out[1], 1);
    ::close(out[0]);
    struct rlimit most = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &most);
    ::signal(SIGXFSZ, SIG_DFL);
    ::execl(KALDO_BIN, KALDO_BIN, "PUMP", "/l", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) screen->append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Past the limit a write fails as on a full disk: error 40 names each file
// that could not be written whole (PUMP.TMX, 814 bytes, fits), the run
// ends with code 1, and tmlist takes nothing for a program.
TEST(FileSizeLimit, AWritePastItIsError40NamingTheFile) {
  TempDir dir;
  copy_example(dir.path);
  std::string screen;
  Ending e = run_with_file_size_limit(dir.path, 1000, &screen);
  ASSERT_FALSE(e.signalled) << "ended by signal " << e.value;
  EXPECT_EQ(e.value, 1);
  EXPECT_EQ(screen.rfind("\nKALDO TREMIC pre-processor v.2.01 ", 0), 0u) << screen;
  for (const char* name : {"PUMP.TMA", "PUMP.SYM", "PUMP.TXT"})
    EXPECT_NE(screen.find(kaldo_test::message(40) + ": " + name + ": File too large\n\n"), std::string::npos)
        << name << "\n" << screen;
  EXPECT_NE(screen.find("\nProcesso terminato - errori totali 3\nErrori - premere un tasto per proseguire\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(fs::file_size(dir.path / "PUMP.TMA"), 1000u);
  std::string out;
  EXPECT_NE(shell(dir.path, "'" TMLIST_BIN "' PUMP", &out), 0) << out;
}

// ---- An interrupted run --------------------------------------------------

// A program of 3000 lines between some 30 MB of comment lines, so that a
// run with /s takes long enough to be interrupted in its middle.
void write_long_program(const fs::path& file) {
  std::string comments;
  for (int i = 0; i < 100; ++i) comments += "' a comment line that makes the run long enough to stop\n";
  std::string text = "#CODE\n#CODE\n";
  for (int i = 0; i < 3000; ++i) text += "PRINT " + std::to_string(i) + "\n" + comments;
  text += "#END\n";
  write_file(file, text);
}

pid_t start_kaldo(const fs::path& dir, const char* name, const char* option) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::chdir(dir.c_str());
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::execl(KALDO_BIN, KALDO_BIN, name, option, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, LeavesNoProgramFileAndEndsAsTheSignalSays) {
  const int sig = GetParam();
  TempDir dir;
  copy_example(dir.path);
  write_long_program(dir.path / "LONG.TME");
  bool interrupted = false;
  for (int attempt = 0; attempt < 3 && !interrupted; ++attempt) {
    pid_t pid = start_kaldo(dir.path, "LONG", "/s");
    // The listing has had its first block written: the run is in pass 2.
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      std::error_code ec;
      if (fs::file_size(dir.path / "LONG.TXT", ec) > 0 && !ec) {
        ::kill(pid, sig);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    interrupted = WIFSIGNALED(status);
    if (interrupted) {
      EXPECT_EQ(WTERMSIG(status), sig);  // a shell shows 128 + sig
    }
  }
  ASSERT_TRUE(interrupted) << "every run ended before it could be interrupted";
  for (const char* name : {"LONG.TMA", "LONG.TMX", "LONG.TXT", "LONG.SYM"})
    EXPECT_FALSE(fs::exists(dir.path / name)) << name;
  std::string out;
  EXPECT_NE(shell(dir.path, "'" TMLIST_BIN "' LONG", &out), 0) << out;
}

const Interrupted::ParamType kSignalsInterruptedCases[] = {
    SIGINT, SIGTERM, SIGHUP
};
INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(kSignalsInterruptedCases),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(Interrupted, ARunThatEndsWithErrorsKeepsItsFiles) {
  TempDir dir;
  copy_example(dir.path);
  dir.write("BAD.TME", "#CODE\n#CODE\nPRINT Nobody\n#END\n");
  RunResult r = run_kaldo_process(dir, "BAD /l");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(dir.read("BAD.TMA").size(), 5u + 390u);
  EXPECT_NE(dir.read("BAD.TXT").find("identificatore non dichiarato"), std::string::npos);
}

// Interrupted at the key prompt, a run that ended with errors (the whole
// run, or one ended by a fatal error) keeps what it wrote.
class InterruptedAtThePrompt : public ::testing::TestWithParam<const char*> {};

TEST_P(InterruptedAtThePrompt, KeepsTheFilesOfTheRun) {
  TempDir dir;
  copy_example(dir.path);
  dir.write("BAD.TME", GetParam());
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::chdir(dir.path.c_str());
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(KALDO_BIN, KALDO_BIN, "BAD", "/l", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The key wait reads standard input, which stays open and silent.
  std::string screen;
  char buf[4096];
  ssize_t n;
  while (screen.find("premere un tasto") == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0)
    screen.append(buf, static_cast<std::size_t>(n));
  ASSERT_NE(screen.find("Errori - premere un tasto per proseguire\n"), std::string::npos) << screen;
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(in[1]);
  ::close(out[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_GE(dir.read("BAD.TMA").size(), 5u);
  EXPECT_NE(dir.read("BAD.TXT").find("Errore: "), std::string::npos);
}

const InterruptedAtThePrompt::ParamType kRunsInterruptedAtThePromptCases[] = {
    "#CODE\n#CODE\nPRINT Nobody\n#END\n",
    // K is declared after the IF: in pass 2 the IF is true and the
    // missing file ends the run after one record.
    "#CODE\n#CODE\nPRINT\n#IF K\n#INCLUDE \"NONE.TMC\"\n#ENDIF\n"
    "#DECLCONST\nK = _1\n#END\n#END\n"
};
INSTANTIATE_TEST_SUITE_P(
    Runs, InterruptedAtThePrompt, ::testing::ValuesIn(kRunsInterruptedAtThePromptCases),
    [](const auto& info) { return std::string(info.index == 0 ? "WithErrors" : "EndedByAFatalError"); });

// ---- An interrupt at every close and every write ------------------------

const char* const kPumpOutputs[] = {"PUMP.TMA", "PUMP.TMX", "PUMP.SYM", "PUMP.TXT"};

// A command run in dir with no input; its standard output goes to *screen
// when given, standard error is dropped.
Ending run_quietly(const fs::path& dir, const std::vector<std::string>& args, const char* epoch = nullptr,
                   std::string* screen = nullptr) {
  int out[2];
  if (::pipe(out) != 0) return {false, -1};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::chdir(dir.c_str());
    int null = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 2}) ::dup2(null, fd);
    ::dup2(out[1], 1);
    ::close(out[0]);
    if (epoch) ::setenv("SOURCE_DATE_EPOCH", epoch, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (screen) *screen = text;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Whether strace can trace here; in CI (where .ci/run installs it) a
// strace that cannot is a failure, not a reason to skip.
bool strace_works() {
  TempDir dir;
  Ending e = run_quietly(dir.path, {"strace", "-qq", "-o", "/dev/null", "true"});
  bool works = !e.signalled && e.value == 0;
  if (!works && std::getenv("CI") != nullptr) ADD_FAILURE() << "strace cannot trace here";
  return works;
}

// The leak check of a sanitizer build cannot run under strace; off for
// the programs the test starts.
class NoLeakCheck {
 public:
  NoLeakCheck() {
    const char* old = std::getenv("ASAN_OPTIONS");
    if (old) saved_ = old;
    std::string options = saved_.empty() ? "detect_leaks=0" : saved_ + ":detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
  }
  ~NoLeakCheck() {
    if (saved_.empty())
      ::unsetenv("ASAN_OPTIONS");
    else
      ::setenv("ASAN_OPTIONS", saved_.c_str(), 1);
  }

 private:
  std::string saved_;
};

// The run is complete once its closing line is on the screen; from then on
// an interrupt may leave its files, whole (a sanitizer build still closes
// and writes on its way out).
bool complete(const std::string& screen) {
  return screen.find("\nProcesso terminato - errori totali 0\n") != std::string::npos;
}

struct InjectionCase {
  const char* call;     // close or write
  int sig;
  bool older_outputs;   // a whole set from an earlier run is there at the start
};

void PrintTo(const InjectionCase& c, std::ostream* os) { *os << c.call << ' ' << sigabbrev_np(c.sig); }

class InterruptInjected : public ::testing::TestWithParam<InjectionCase> {};

// strace sends the signal at the n-th call, for every n until a run ends
// untouched. Until the run is complete every output it made goes, the
// closed ones too: nothing of it is left for tmlist to take as whole. An
// older set stays only where the run had not yet begun to replace it.
TEST_P(InterruptInjected, AtEveryCallLeavesNothingThatPassesForWhole) {
  const InjectionCase& c = GetParam();
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
  NoLeakCheck no_leak_check;
  TempDir dir;
  copy_example(dir.path);
  std::vector<std::string> older;
  if (c.older_outputs) {
    ASSERT_EQ(run_quietly(dir.path, {KALDO_BIN, "PUMP", "/s"}, "826016861").value, 0);
    for (const char* name : kPumpOutputs) older.push_back(dir.read(name));
  }
  const std::string injection = std::string(c.call) + ":signal=" + sigabbrev_np(c.sig);
  int interrupted = 0;
  Ending e{};
  for (int n = 1; n <= 200; ++n) {
    for (std::size_t i = 0; i < older.size(); ++i) dir.write(kPumpOutputs[i], older[i]);
    std::string screen, out;
    e = run_quietly(dir.path,
                    {"timeout", "60", "strace", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + c.call,
                     "-e", "inject=" + injection + ":when=" + std::to_string(n), KALDO_BIN, "PUMP", "/s"},
                    nullptr, &screen);
    if (!e.signalled && e.value == 0) break;
    ASSERT_TRUE(e.signalled && e.value == c.sig) << "at " << c.call << " " << n << ": " << e.value;
    if (complete(screen) && dir.exists("PUMP.TMA")) {  // else it went just before the end
      EXPECT_EQ(shell(dir.path, "'" TMLIST_BIN "' PUMP", &out), 0) << "after " << c.call << " " << n;
      continue;
    }
    ++interrupted;
    bool older_untouched = !older.empty();
    for (std::size_t i = 0; i < older.size(); ++i)
      older_untouched &= dir.exists(kPumpOutputs[i]) && dir.read(kPumpOutputs[i]) == older[i];
    if (older_untouched) continue;
    if (older.empty()) {
      for (const char* name : kPumpOutputs)
        EXPECT_FALSE(dir.exists(name)) << name << " after " << c.call << " " << n;
    }
    EXPECT_NE(shell(dir.path, "'" TMLIST_BIN "' PUMP", &out), 0) << "after " << c.call << " " << n << "\n" << out;
  }
  ASSERT_FALSE(e.signalled || e.value != 0) << "no run ended untouched";
  EXPECT_GE(interrupted, std::string(c.call) == "close" ? 8 : 4);
  EXPECT_EQ(shell(dir.path, "'" TMLIST_BIN "' PUMP >/dev/null"), 0);  // the untouched run is whole
}

const InterruptInjected::ParamType kCallsInterruptInjectedCases[] = {
    InjectionCase{"close", SIGINT, false}, InjectionCase{"close", SIGTERM, false},
    InjectionCase{"close", SIGHUP, false}, InjectionCase{"write", SIGINT, false},
    InjectionCase{"write", SIGTERM, false}, InjectionCase{"write", SIGHUP, false},
    InjectionCase{"close", SIGINT, true}, InjectionCase{"write", SIGINT, true}
};
INSTANTIATE_TEST_SUITE_P(
    Calls, InterruptInjected, ::testing::ValuesIn(kCallsInterruptInjectedCases),
    [](const auto& info) {
      return std::string(info.param.call) + sigabbrev_np(info.param.sig) +
             (info.param.older_outputs ? "OverAnOlderSet" : "");
    });

// A folder that lets no file go: the outputs, rewritten in place, are
// emptied by the interrupt instead (an empty PUMP.TMA is no program).
TEST(InterruptInjected, InAFolderThatRefusesRemovalEmptiesTheOutputs) {
  const fs::path strace = "/usr/bin/strace";
  if (!fs::exists(strace) || !strace_works()) GTEST_SKIP() << "strace cannot trace here";
  NoLeakCheck no_leak_check;
  TempDir dir;
  const fs::path folder = dir.path / "kept";
  copy_example(folder);
  const char* const outputs[] = {"PUMP.TMA", "PUMP.TMX", "PUMP.SYM"};
  ASSERT_EQ(run_quietly(folder, {KALDO_BIN, "PUMP"}, "826016861").value, 0);
  std::vector<std::string> older;
  for (const char* name : outputs) {
    older.push_back(read_file(folder / name));
    ::chmod((folder / name).c_str(), 0666);
  }
  ::chmod(folder.c_str(), 0555);
  // A copy the unprivileged user can reach wherever the build tree lies.
  const fs::path kaldo = dir.path / "kaldo";
  fs::copy_file(KALDO_BIN, kaldo);
  int interrupted = 0;
  kaldo_test::ProgramRun r;
  for (int n = 1; n <= 200; ++n) {
    for (std::size_t i = 0; i < older.size(); ++i) write_file(folder / outputs[i], older[i]);
    r = kaldo_test::run_bound_by_file_modes(
        dir.path, strace,
        {"-qq", "-o", "/dev/null", "-e", "trace=close", "-e", "inject=close:signal=SIGINT:when=" + std::to_string(n),
         kaldo.string(), "kept/PUMP"});
    if (r.code == 0) break;
    std::string out;
    if (complete(r.out) && !read_file(folder / "PUMP.TMA").empty()) {
      EXPECT_EQ(shell(folder, "'" TMLIST_BIN "' PUMP", &out), 0) << "after close " << n;
      continue;
    }
    ++interrupted;
    ASSERT_EQ(r.code, -1) << "close " << n << ": " << r.out << r.err;  // ended by the signal
    bool untouched = true;
    for (std::size_t i = 0; i < older.size(); ++i) untouched &= read_file(folder / outputs[i]) == older[i];
    if (untouched) continue;
    EXPECT_EQ(read_file(folder / "PUMP.TMA"), "") << "after close " << n;
    EXPECT_NE(shell(folder, "'" TMLIST_BIN "' PUMP", &out), 0) << "after close " << n << "\n" << out;
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(r.code, 0) << "no run ended untouched";
  EXPECT_GE(interrupted, 8);
}

// ---- Inputs that are not regular files -----------------------------------

struct FifoCase {
  const char* name;
  const char* fifo;  // the input made a FIFO without a writer
  int error;
};

void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.name; }

class FifoInput : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoInput, IsRefusedAtOnce) {
  const FifoCase& c = GetParam();
  TempDir dir;
  copy_example(dir.path);
  fs::remove(dir.path / c.fifo);
  ASSERT_EQ(::mkfifo((dir.path / c.fifo).c_str(), 0644), 0);
  auto start = std::chrono::steady_clock::now();
  RunResult r = run_kaldo_process(dir, "PUMP", "/dev/null", "timeout 20");
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.screen.find(kaldo_test::message(c.error) + "\n\n"), std::string::npos) << r.screen;
  EXPECT_EQ(r.errors, std::string("kaldo: ") + c.fifo + ": cannot open: not a regular file\n");
}

const FifoInput::ParamType kInputsFifoInputCases[] = {
    FifoCase{"Source", "PUMP.TME", 2}, FifoCase{"IncludedFile", "PUMPDEFS.TMC", 28},
    FifoCase{"KeywordFile", "KALDO.OVL", 7}
};
INSTANTIATE_TEST_SUITE_P(
    Inputs, FifoInput, ::testing::ValuesIn(kInputsFifoInputCases),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The same exit code with and without a listing -----------------------

TEST(ListingLine, TwentyKeywordsOnALineExitZeroWithAndWithoutListing) {
  TempDir dir;
  copy_example(dir.path);
  std::string line;
  for (int i = 0; i < 20; ++i) line += "PRINT ";
  dir.write("WIDE.TME", "#CODE\n#CODE\n" + line + "\n#END\n");
  for (const char* args : {"WIDE", "WIDE /l"}) {
    RunResult r = run_kaldo_process(dir, args);
    EXPECT_EQ(r.code, 0) << args << r.screen;
  }
  std::string listed = "10";
  for (int i = 0; i < 20; ++i) listed += " PRINT ";
  EXPECT_EQ(dir.read("WIDE.TXT"), listed + "\r\n");
}

// ---- The renumbered errors carry their heading ---------------------------

struct HeadingCase {
  const char* name;
  std::string source;
  int line;  // the source line of the fault
  int error;
};

void PrintTo(const HeadingCase& c, std::ostream* os) { *os << c.name; }

std::string declarations(int count) {
  std::string s = "#DECLVAR\n";
  for (int i = 0; i < count; ++i) s += "V" + std::to_string(i) + "\n";
  return s;
}

class RenumberedError : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(RenumberedError, ShowsFileLineAndTextOnScreenAndInTheListing) {
  const HeadingCase& c = GetParam();
  TempDir dir;
  copy_example(dir.path);
  dir.write("PROG.TME", c.source);
  RunResult r = run_kaldo_process(dir, "PROG /l");
  EXPECT_EQ(r.code, 1);
  std::string screen = r.screen;
  std::size_t heading = screen.find("\nPROG.TME " + std::to_string(c.line) + ": ");
  ASSERT_NE(heading, std::string::npos) << screen;
  std::size_t message = screen.find("Errore: ", heading);
  ASSERT_NE(message, std::string::npos) << screen;
  const std::string expected = "Errore: " + kaldo_test::message(c.error) + "\n\n";
  EXPECT_EQ(screen.compare(message, expected.size(), expected), 0) << screen;
  EXPECT_NE(screen.find("\n->", heading), std::string::npos);
  std::string listing = dir.read("PROG.TXT");
  EXPECT_NE(listing.find("\r\nlinea "), std::string::npos) << listing;
  EXPECT_NE(listing.find("\r\n>> "), std::string::npos) << listing;
}

const RenumberedError::ParamType kNumbersRenumberedErrorCases[] = {
    HeadingCase{"LineTooLong34", "#CODE\n#CODE\nPRINT " + std::string(600, '1') + "\n#END\n", 3, 34},
    HeadingCase{"StringTooLong35", "#CODE\n#CODE\nPRINT \"" + std::string(130, 's') + "\"\n#END\n", 3, 35},
    HeadingCase{"NumberTooLong36", "#CODE\n#CODE\nPRINT _" + std::string(40, '0') + "1\n#END\n", 3, 36},
    HeadingCase{"RecordTooLong37", "#CODE\n#CODE\nPRINT " + std::string(130, '7') + "\n#END\n", 3, 37},
    // The 400th name, on line 402, fills the table.
    HeadingCase{"SymbolTableFull38", "#CODE\n" + declarations(400) + "#END\n#END\n", 402, 38},
    HeadingCase{"IdentifierExpected39", "#CODE\n#CODE\n#PROC\n#END\n", 3, 39}
};
INSTANTIATE_TEST_SUITE_P(
    Numbers, RenumberedError, ::testing::ValuesIn(kNumbersRenumberedErrorCases),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The installed tree ------------------------------------------------

TEST(InstalledTree, WorksFromAnEmptyFolderAndWhenMoved) {
  TempDir root;
  std::string out;
  ASSERT_EQ(shell(root.path, "'" CMAKE_COMMAND "' --install '" BUILD_DIR "' --prefix inst", &out), 0) << out;
  fs::rename(root.path / "inst", root.path / "moved");
  fs::path work = root.path / "work";
  fs::create_directory(work);
  for (const char* name : {"PUMP.TME", "PUMPDEFS.TMC", "DISPLAY.TMC"})
    fs::copy_file(root.path / "moved/share/kaldo/example" / name, work / name);
  int code = shell(work, "env -u KALDO_OVL ../moved/bin/kaldo PUMP /l </dev/null", &out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("errori totali 0"), std::string::npos) << out;
  EXPECT_EQ(shell(work, "../moved/bin/tmlist -k ../moved/share/kaldo/KALDO.OVL PUMP >/dev/null"), 0);
  // tmlist finds the installed keyword file as kaldo does, and names the
  // places it looked at when there is none.
  EXPECT_EQ(shell(work, "env -u KALDO_OVL ../moved/bin/tmlist PUMP >/dev/null"), 0);
  fs::rename(root.path / "moved/share/kaldo/KALDO.OVL", root.path / "KEYS.OVL");
  EXPECT_EQ(shell(work, "(env -u KALDO_OVL ../moved/bin/tmlist PUMP >/dev/null)", &out), 2);
  EXPECT_EQ(out.rfind("tmlist: no keyword file KALDO.OVL (KALDO_OVL is not set); looked at KALDO.OVL, ", 0),
            0u) << out;
  EXPECT_EQ(shell(work, "KALDO_OVL=../KEYS.OVL ../moved/bin/tmlist PUMP >/dev/null"), 0);
  fs::rename(root.path / "KEYS.OVL", root.path / "moved/share/kaldo/KALDO.OVL");

  fs::path empty = root.path / "empty";
  fs::create_directory(empty);
  code = shell(empty, "env -u KALDO_OVL ../moved/bin/kaldo ../work/PUMP </dev/null", &out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(entries(empty), 0u);

  // A keyword file in the source's folder comes before the installed one.
  root.write("work/KALDO.OVL", "; no keywords\n");
  code = shell(work, "env -u KALDO_OVL ../moved/bin/kaldo PUMP </dev/null", &out);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("identificatore non dichiarato"), std::string::npos) << out;
}

// ---- The README: the first program and a Makefile ------------------------

// The fenced block of the README that follows the line marker.
std::string readme_block(const std::string& marker) {
  std::string readme = read_file(fs::path(KALDO_SOURCE_DIR) / ".." / "README.md");
  std::size_t at = readme.find(marker);
  if (at == std::string::npos) return {};
  std::size_t open = readme.find("```", at);
  std::size_t start = readme.find('\n', open) + 1;
  std::size_t close = readme.find("\n```", start);
  return readme.substr(start, close + 1 - start);
}

TEST(Readme, QuickStartProgramAndMakefileWork) {
  std::string program = readme_block("<!-- quick start: HELLO.TME -->");
  std::string makefile = readme_block("<!-- quick start: Makefile -->");
  ASSERT_FALSE(program.empty());
  ASSERT_NE(makefile.find(".DELETE_ON_ERROR:"), std::string::npos) << makefile;
  ASSERT_NE(makefile.find("\t$(KALDO) $* /l </dev/null"), std::string::npos) << makefile;
  TempDir dir;
  fs::create_directory(dir.path / "src");
  dir.write("src/HELLO.TME", program);
  fs::copy_file(examples() / "KALDO.OVL", dir.path / "src" / "KALDO.OVL");
  dir.write("Makefile", makefile);
  std::string out;
  const std::string make = "make KALDO='" KALDO_BIN "'";
  ASSERT_EQ(shell(dir.path, make, &out), 0) << out;
  EXPECT_EQ(dir.read("src/HELLO.TMA").substr(0, 11), std::string("\x0b\x0a\x00\x80\"CIAO\"\x0d", 11));
  EXPECT_TRUE(dir.exists("src/HELLO.TXT"));
  EXPECT_EQ(shell(dir.path, make + " -q"), 0);  // up to date

  // A source with errors: make fails and removes what the run wrote.
  std::string broken = program;
  broken.insert(broken.rfind("#END"), "PRINT Nobody\n");
  dir.write("src/HELLO.TME", broken);
  // Newer than the outputs even when both fall in the same clock tick.
  fs::last_write_time(dir.path / "src/HELLO.TME",
                      fs::last_write_time(dir.path / "src/HELLO.TMA") + std::chrono::seconds(2));
  EXPECT_NE(shell(dir.path, make, &out), 0);
  EXPECT_FALSE(dir.exists("src/HELLO.TMA")) << out;
}

// The README's procedure call: the procedure's line number after GOSUB; the
// plain name, outside the procedure's scope, is not declared.
TEST(Readme, ProcedureIsCalledThroughItsOwnScope) {
  const std::string program = readme_block("<!-- quick start: procedure call -->");
  ASSERT_NE(program.find("GOSUB #procedure Show Show\n"), std::string::npos) << program;
  TempDir dir;
  fs::copy_file(examples() / "KALDO.OVL", dir.path / "KALDO.OVL");
  dir.write("CALL.TME", program);
  RunResult r = run_kaldo_process(dir, "CALL");
  EXPECT_EQ(r.code, 0) << r.screen;
  // Line 10 Count = 3, line 20 GOSUB (131) to the procedure's line 40.
  const std::string records = dir.read("CALL.TMA");
  EXPECT_EQ(records.substr(0, 15), std::string("\x08\x0a\x00" "A0\xf5" "3\x0d" "\x07\x14\x00\x83" "40\x0d", 15));

  std::string plain = program;
  plain.replace(plain.find("GOSUB #procedure Show Show"), 26, "GOSUB Show");
  dir.write("CALL.TME", plain);
  r = run_kaldo_process(dir, "CALL");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.screen.find("identificatore non dichiarato"), std::string::npos) << r.screen;
}

// ---- The build tree, as an installed one ---------------------------------

// build/share/kaldo holds what an installed tree has: the README's quick
// start needs no keyword file beside the source.
TEST(BuildTree, QuickStartFromAFolderHoldingOnlyTheSource) {
  const fs::path share = fs::path(BUILD_DIR) / "share/kaldo";
  EXPECT_EQ(read_file(share / "KALDO.OVL"), read_file(examples() / "KALDO.OVL"));
  for (const auto& e : fs::directory_iterator(examples()))
    EXPECT_EQ(read_file(share / "example" / e.path().filename()), read_file(e.path())) << e.path();

  TempDir dir;
  fs::create_directory(dir.path / "src");
  dir.write("src/HELLO.TME", readme_block("<!-- quick start: HELLO.TME -->"));
  std::string out;
  // Without KALDO_OVL the look-up reaches the copy beside the program.
  const std::string unset_ovl = "env -u KALDO_OVL ";
  ASSERT_EQ(shell(dir.path, unset_ovl + "'" KALDO_BIN "' src/HELLO /l </dev/null", &out), 0) << out;
  EXPECT_EQ(dir.read("src/HELLO.TMA").substr(0, 11), std::string("\x0b\x0a\x00\x80\"CIAO\"\x0d", 11));
  EXPECT_TRUE(dir.exists("src/HELLO.TXT"));

  fs::create_directory(dir.path / "empty");
  ASSERT_EQ(shell(dir.path / "empty", unset_ovl + "'" TMLIST_BIN "' ../src/HELLO", &out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "10 PRINT \"CIAO\"\n");
  EXPECT_EQ(entries(dir.path / "empty"), 0u);
}

}  // namespace
