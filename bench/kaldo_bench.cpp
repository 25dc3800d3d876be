// Timings of whole in-process translations of the generated programs, set
// against the cost of starting a process (/bin/true, and kaldo itself on
// an empty program and on the largest one).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "driver.h"
#include "gen_program.h"
#include "platform/console.h"
#include "state.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The screen dropped, key waits returning at once.
struct NullConsole : Console {
  void write(const std::string&) override {}
  void wait_key() override {}
};

// A fresh folder that is the current one while the benchmark runs.
class BenchFolder {
 public:
  BenchFolder() : saved_(fs::current_path()) {
    char tmpl[] = "/tmp/kaldo_bench_XXXXXX";
    path_ = ::mkdtemp(tmpl);
    fs::current_path(path_);
  }
  ~BenchFolder() {
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path saved_;
  fs::path path_;
};

int translate_in_process() {
  NullConsole screen;
  auto state = std::make_unique<Translator>(screen);
  const char* argv[] = {"kaldo", "PROG"};
  return kaldo_run(*state, 2, argv);
}

void BM_TranslateInProcess(benchmark::State& state) {
  gen_program::Program program = gen_program::generate(static_cast<int>(state.range(0)));
  BenchFolder folder;
  gen_program::write_to(program, folder.path());
  if (translate_in_process() != 0) {
    state.SkipWithError("the generated program did not translate cleanly");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(translate_in_process());
  int lines = program.expected.first_records + program.expected.second_records;
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines"] = lines;
  state.counters["symbols"] = program.expected.symbols;
  state.counters["keywords"] = program.expected.keywords;
}
BENCHMARK(BM_TranslateInProcess)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMicrosecond);

// Starts a program with standard input and output on /dev/null and waits
// for it; returns its exit code, or -1.
int run_process(const char* path, const char* arg) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(path), const_cast<char*>(arg), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_ProcessStartTrue(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_process("/bin/true", nullptr));
}
BENCHMARK(BM_ProcessStartTrue)->Unit(benchmark::kMicrosecond);

// kaldo as a process: arg 0 is an empty program, otherwise the divisor
// of the generated one.
void BM_KaldoProcess(benchmark::State& state) {
  BenchFolder folder;
  if (state.range(0) == 0) {
    std::ofstream(folder.path() / "PROG.TME") << "#DECLVAR\n#END\n#CODE\n#END\n";
    std::ofstream(folder.path() / "KALDO.OVL") << "PRINT 1 128\n";
  } else {
    gen_program::write_to(gen_program::generate(static_cast<int>(state.range(0))), folder.path());
  }
  if (run_process(KALDO_BIN, "PROG") != 0) {
    state.SkipWithError("kaldo did not translate cleanly");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run_process(KALDO_BIN, "PROG"));
}
BENCHMARK(BM_KaldoProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
