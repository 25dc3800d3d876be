// Helpers shared by the translator tests: a captured screen, a fresh
// temporary folder, and whole runs of kaldo in-process or as a process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "platform/console.h"
#include "state.h"
#include "test_files.h"

namespace kaldo_test {

namespace fs = std::filesystem;

// The screen as a string, the lines for standard error as another; key
// waits are counted, never waited for.
struct FakeConsole : Console {
  FakeConsole() = default;
  // A console that stands for a terminal shows echoed bytes escaped.
  explicit FakeConsole(bool terminal) { shows_terminal_ = terminal; }
  std::string out;
  std::string err;
  int keys = 0;
  void write(const std::string& text) override { out += text; }
  void wait_key() override { ++keys; }
  void warn(const std::string& line) override { err += line + "\n"; }
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Appends a symbol entry directly, as pass 1 would have made it.
inline void add_symbol(Translator& t, const char* id, char typ, const char* tsym, int16_t line,
                       const char* kval, const char* proc = "Main") {
  tab2& e = t.us_tab[++t.usymb_idx];
  e.id = id;
  e.typ = typ;
  e.Tsym = tsym;
  e.line = line;
  e.kval = kval;
  e.proc = proc;
}

// A fresh folder, removed with everything in it at the end of the test,
// failed or not (kept with TREMIC_KEEP_TEST_FILES set).
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/kaldo_test_XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { tremic_test::remove_test_folder(path); }
  void write(const std::string& name, const std::string& bytes) const { write_file(path / name, bytes); }
  std::string read(const std::string& name) const { return read_file(path / name); }
  bool exists(const std::string& name) const { return fs::exists(path / name); }
  // Copies the shipped keyword file into the folder.
  void add_keywords() const {
    fs::copy_file(fs::path(KALDO_SOURCE_DIR) / "examples" / "KALDO.OVL", path / "KALDO.OVL",
                  fs::copy_options::overwrite_existing);
  }
};

// Runs code with the current folder set to dir.
struct ScopedCwd {
  fs::path saved = fs::current_path();
  explicit ScopedCwd(const fs::path& dir) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(saved); }
};

struct RunResult {
  int code = -1;
  std::string screen;  // standard output
  int keys = 0;
  std::string errors;  // standard error
};

// A whole translation in-process, in dir, with a fresh state record.
// A whole run in-process in the folder cwd; clock, when given, stands in
// for the calendar clock.
inline RunResult run_kaldo_in(const fs::path& cwd, const std::vector<std::string>& args,
                              std::time_t (*clock)() = nullptr) {
  ScopedCwd in(cwd);
  FakeConsole screen;
  auto state = std::make_unique<Translator>(screen);
  if (clock) state->clock = clock;
  std::vector<const char*> argv{"kaldo"};
  for (const auto& a : args) argv.push_back(a.c_str());
  RunResult r;
  r.code = kaldo_run(*state, static_cast<int>(argv.size()), argv.data());
  r.screen = screen.out;
  r.keys = screen.keys;
  r.errors = screen.err;
  return r;
}

inline RunResult run_kaldo(const TempDir& dir, const std::vector<std::string>& args) {
  return run_kaldo_in(dir.path, args);
}

// Runs build/bin/kaldo in dir with standard input from /dev/null; env is
// put before the command ("TZ=UTC ...").
inline RunResult run_kaldo_process(const TempDir& dir, const std::string& args,
                                   const std::string& stdin_file = "/dev/null",
                                   const std::string& env = "") {
  char err_name[] = "/tmp/kaldo_stderr_XXXXXX";
  int err_fd = ::mkstemp(err_name);
  std::string cmd = "cd '" + dir.path.string() + "' && " + env + " '" KALDO_BIN "' " + args +
                    " < " + stdin_file + " 2>'" + err_name + "'";
  RunResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.screen.append(buf, n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.errors = read_file(err_name);
  ::close(err_fd);
  ::unlink(err_name);
  return r;
}

// The number of entries in a folder.
inline std::size_t entries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The screen text of a run, from the line after the edition line on.
inline std::string after_header(const std::string& screen) {
  auto pos = screen.find("Edizione ");
  if (pos == std::string::npos) return screen;
  pos = screen.find("\n\n", pos);
  return pos == std::string::npos ? screen : screen.substr(pos + 2);
}

}  // namespace kaldo_test
