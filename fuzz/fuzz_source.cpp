// Fuzz target: tmlist's source recovery, checked by translating what it
// writes. Runs in-process in a temporary folder.
//
// Input: a flag byte, then the rest. Flag bit 0 set: the rest is a kaldo
// source, translated first with the shipped keyword file; the program
// files of a translation without errors are recovered with the symbol
// report and without it. Bit 0 clear: the rest is a first program file,
// then optionally "\n--TMX--\n" and a second one, then optionally
// "\n--SYM--\n" and a symbol report, recovered as they are.
//
// The invariant: a recovery that names nothing it could not give back,
// or only rows of the symbol report, writes a source that kaldo translates
// without errors to the same program files, apart from the trailers' time
// text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver.h"
#include "input_parts.h"
#include "keywords.h"
#include "platform/console.h"
#include "program_check.h"
#include "source_recovery.h"
#include "state.h"
#include "work_dir.h"

namespace {

using fuzz_files::split_off;

namespace fs = std::filesystem;
using fuzz_files::get;
using fuzz_files::InWorkDir;
using fuzz_files::put;
using fuzz_files::shipped_keywords;
using fuzz_files::work_dir;

constexpr std::string_view kSecondPart = "\n--TMX--\n";
constexpr std::string_view kSymbolPart = "\n--SYM--\n";

struct SilentConsole : Console {
  void write(const std::string&) override {}
  void wait_key() override {}
  void warn(const std::string&) override {}
};

void check(bool holds) {
  if (!holds) std::abort();
}


// Translates PROG.TME in the work folder; the exit code.
int translate() {
  SilentConsole screen;
  auto state = std::make_unique<Translator>(screen);
  const char* argv[] = {"kaldo", "PROG"};
  return kaldo_run(*state, 2, argv);
}

void clear_work_dir() {
  for (const auto& entry : fs::directory_iterator(work_dir())) fs::remove_all(entry.path());
  put(work_dir() / "KALDO.OVL", shipped_keywords());
}

// The program file with its trailer's time texts blanked.
std::string without_time(std::string bytes, uint16_t first_line) {
  std::size_t at = read_program(bytes, first_line).trailer_at;
  for (std::size_t block = 0; at != std::string::npos && block < 3; ++block)
    for (std::size_t i = at + block * 130 + 11; i < at + block * 130 + 35 && i < bytes.size(); ++i) bytes[i] = '#';
  return bytes;
}

// What the symbol report alone could not give back costs names, never
// bytes: such a source still translates to the same program files.
bool only_names_lost(const Recovery& r, const RecoveryFiles& files) {
  for (const std::string& problem : r.problems)
    if (problem.rfind(files.sym_name + ": ", 0) != 0) return false;
  return true;
}

// Recovers the files, and when no record was lost translates the source
// and compares the program files.
void recover_and_compare(const RecoveryFiles& files) {
  static SilentConsole screen;
  static const std::unique_ptr<Translator> keywords = [] {
    auto t = std::make_unique<Translator>(screen);
    ld_tab(*t, KALDO_OVL_PATH);
    return t;
  }();
  Recovery r = recover_source(keywords->rw_tab, files);
  if (!only_names_lost(r, files)) return;
  clear_work_dir();
  put(work_dir() / "PROG.TME", r.source);
  check(translate() == 0);
  check(without_time(get(work_dir() / "PROG.TMA").value_or(""), 10) == without_time(files.tma, 10));
  check(without_time(get(work_dir() / "PROG.TMX").value_or(""), 18000) ==
        without_time(files.tmx.value_or(""), 18000));
}

RecoveryFiles named_files() { return {"PROG.TMA", "PROG.TMX", "PROG.SYM", "", std::nullopt, std::nullopt}; }

void from_source(std::string_view source) {
  clear_work_dir();
  put(work_dir() / "PROG.TME", source);
  put(work_dir() / "INC.TME", source.substr(source.size() / 2));
  if (translate() != 0) return;
  RecoveryFiles files = named_files();
  files.tma = get(work_dir() / "PROG.TMA").value_or("");
  std::string second = get(work_dir() / "PROG.TMX").value_or("");
  if (!second.empty()) files.tmx = second;
  std::optional<std::string> symbols = get(work_dir() / "PROG.SYM");
  recover_and_compare(files);
  files.sym = symbols;
  recover_and_compare(files);
}

void from_program_files(std::string_view input) {
  std::string_view symbols = split_off(input, kSymbolPart);
  std::string_view second = split_off(input, kSecondPart);
  RecoveryFiles files = named_files();
  files.tma = std::string(input);
  if (!second.empty()) files.tmx = std::string(second);
  if (!symbols.empty()) files.sym = std::string(symbols);
  recover_and_compare(files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  InWorkDir in_work_dir;
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1)
    from_source(input);
  else
    from_program_files(input);
  return 0;
}
