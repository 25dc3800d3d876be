// Fuzz target: a whole kaldo translation of arbitrary source bytes, run
// in-process in a temporary folder with a fresh state record each time.
//
// The first input byte picks the run: bit 0 set means the rest holds a
// keyword file and a source separated by the first NUL byte (otherwise the
// rest is the source and the shipped keyword file is used); bits 1-2 pick
// the switch (none, /l, /s, /l /s).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "platform/console.h"
#include "program_form.h"
#include "state.h"
#include "work_dir.h"

namespace {

namespace fs = std::filesystem;
using fuzz_files::InWorkDir;
using fuzz_files::put;
using fuzz_files::shipped_keywords;
using fuzz_files::work_dir;

// Keeps only what tells whether the run completed: its closing line, written
// whole and alone (a diagnostic may echo the same words from the source).
struct QuietConsole : Console {
  bool closed = false;
  void write(const std::string& text) override {
    static const std::string closing = "\nProcesso terminato - errori totali ";
    if (text.compare(0, closing.size(), closing) != 0 || text.back() != '\n') return;
    const std::string count = text.substr(closing.size(), text.size() - closing.size() - 1);
    closed = !count.empty() && count.find_first_not_of("-0123456789") == std::string::npos;
  }
  void wait_key() override {}
  void warn(const std::string&) override {}
};

std::string take(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The output files must keep their form whatever the source.
void check_outputs(const fs::path& dir, const Translator& t, bool completed) {
  const bool listed = fs::exists(dir / "PROG.TXT");
  const std::string listing = take(dir / "PROG.TXT");
  const std::vector<std::string> faults =
      kaldo_test::output_faults(take(dir / "PROG.TMA"), take(dir / "PROG.TMX"), listed ? &listing : nullptr,
                                take(dir / "PROG.SYM"), completed, t.xpage_flg == 1);
  if (faults.empty()) return;
  for (const std::string& f : faults) std::fprintf(stderr, "%s\n", f.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fs::path& dir = work_dir();
  InWorkDir in_work_dir;
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view keywords = shipped_keywords();
  std::string_view source = input;
  if (data[0] & 1) {
    std::size_t cut = input.find('\0');
    keywords = input.substr(0, cut);
    source = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  }
  put(dir / "KALDO.OVL", keywords);
  put(dir / "PROG.TME", source);
  put(dir / "INC.TME", source.substr(source.size() / 2));

  static const char* const kSwitches[4][2] = {{nullptr, nullptr}, {"/l", nullptr}, {"/s", nullptr}, {"/l", "/s"}};
  const char* const* sw = kSwitches[(data[0] >> 1) & 3];
  const char* argv[4] = {"kaldo", "PROG", sw[0], sw[1]};
  int argc = 2 + (sw[0] != nullptr) + (sw[1] != nullptr);

  QuietConsole screen;
  auto state = std::make_unique<Translator>(screen);
  int code = kaldo_run(*state, argc, argv);
  if (code != 0 && code != 1) std::abort();
  check_outputs(dir, *state, screen.closed);
  return 0;
}
