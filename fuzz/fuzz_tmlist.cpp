// Fuzz target: tmlist's readers on arbitrary files. A program file (.TMA or
// .TMX) is checked and every record detokenized; a symbol report (.SYM) is
// checked and every row described; the checks across files run on both,
// and on the two parts read as the two pages.
//
// Input: a flag byte, then the program file, then optionally "\n--SYM--\n"
// and the symbol report, then optionally "\n--OVL--\n" and a keyword file
// (else the shipped one is used). Flag bit 0 set: the program file is a
// second page (numbered from 18000).
//
// The invariants: a program file reported sound is exactly whole records
// (4 to 127 bytes, ending in CR, numbered in sequence) and one trailer,
// and one that is whole is reported sound; a symbol report reported sound
// is exactly its count line and that many rows as kaldo writes them, and
// every row read back is the bytes it was read from.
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

#include "detokenizer.h"
#include "input_parts.h"
#include "keywords.h"
#include "platform/console.h"
#include "program_check.h"
#include "set_check.h"
#include "state.h"
#include "sym_reader.h"
#include "test_files.h"

namespace {

using fuzz_files::split_off;

constexpr std::string_view kSymbolPart = "\n--SYM--\n";
constexpr std::string_view kKeywordPart = "\n--OVL--\n";

struct SilentConsole : Console {
  void write(const std::string&) override {}
  void wait_key() override {}
};

void check(bool holds) {
  if (!holds) std::abort();
}

uint8_t at(std::string_view s, std::size_t i) { return static_cast<uint8_t>(s[i]); }

// One trailer block as kaldo writes it; bytes 87 to 129 are free.
bool is_trailer_block(std::string_view b) {
  if (at(b, 0) != 0x01) return false;
  for (std::size_t i = 1; i < 11; ++i)
    if (at(b, i) != 0xFF) return false;
  if (!time_text_seconds(b.substr(11, 24)) || b[35] != '\n' || b[36] != '\0') return false;
  for (std::size_t i = 37; i < 87; ++i)
    if (at(b, i) != 0xFF) return false;
  return true;
}

// Whole records numbered from first_line, then three equal trailer blocks
// and nothing more: written from the format, apart from the reader.
bool is_whole_file(std::string_view bytes, uint16_t first_line) {
  if (bytes.size() < 390) return false;
  std::string_view records = bytes.substr(0, bytes.size() - 390);
  std::string_view trailer = bytes.substr(records.size());
  std::size_t pos = 0;
  unsigned due = first_line;
  while (pos < records.size()) {
    std::size_t len = at(records, pos);
    if (len < 4 || len > 127 || pos + len > records.size()) return false;
    if (at(records, pos + len - 1) != 0x0D) return false;
    unsigned line = at(records, pos + 1) | at(records, pos + 2) << 8;
    if (line != due && !(first_line == 18000 && line == 18000)) return false;
    due = (line + 10) & 0xFFFF;
    pos += len;
  }
  std::string_view block = trailer.substr(0, 130);
  return is_trailer_block(block) && trailer.substr(130, 130) == block && trailer.substr(260) == block;
}

void check_program(std::string_view bytes, uint16_t first_line, const Translator& t) {
  ProgramContents p = read_program(bytes, first_line);
  for (const ProgramRecord& r : p.records) {
    check(r.offset < bytes.size() && r.tokens.data() == bytes.data() + r.offset + 3);
    detokenize(t.rw_tab, r.tokens);
  }
  bool sound = p.faults.empty();
  check(sound == is_whole_file(bytes, first_line));
  for (const FileFault& f : p.faults) check(f.offset <= bytes.size());
  if (!sound) return;
  // The records it gave, put back together, are the file up to its trailer.
  std::string rebuilt;
  for (const ProgramRecord& r : p.records) {
    rebuilt += static_cast<char>(r.tokens.size() + 4);
    rebuilt += static_cast<char>(r.line & 0xFF);
    rebuilt += static_cast<char>(r.line >> 8);
    rebuilt.append(r.tokens);
    rebuilt += '\r';
  }
  check(rebuilt == bytes.substr(0, bytes.size() - 390));
  check(p.trailer_at == rebuilt.size() && p.time_text == bytes.substr(p.trailer_at + 11, 24));
  check(!different_runs(p, p, "PROG.TMA"));
}

// Two pages from different runs whichever is taken first.
void check_pair(std::string_view first, std::string_view second) {
  ProgramContents a = read_program(first, 10), b = read_program(second, 18000);
  check(different_runs(a, b, "PROG.TMA").has_value() == different_runs(b, a, "PROG.TMX").has_value());
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// A row "%-2s %-20s %-20s %c %5d %-20s\n" as kaldo writes it.
std::string row_text(const SymbolRow& r) {
  char line[16];
  std::snprintf(line, sizeof line, " %c %5d ", r.kind, r.line);
  return padded(r.target, 2) + " " + padded(r.name, 20) + " " + padded(r.scope, 20) + line +
         padded(r.value, 20) + "\n";
}

void check_symbols(std::string_view text, std::string_view program) {
  SymbolReport report = read_symbol_report(text);
  std::string rows;
  for (const SymbolRow& r : report.rows) {
    describe_symbol(r);
    std::string row = row_text(r);
    check(text.substr(r.offset, row.size()) == row);
    rows += row;
  }
  for (const FileFault& f : report.faults) check(f.offset <= text.size());
  if (report.faults.empty())
    check(text == std::to_string(report.rows.size()) + "\n" + rows);
  lost_second_page(read_program(program, 10), report.rows, "PROG.SYM");
}

const std::string& keyword_file() {
  static const tremic_test::ProcessFolder dir("tmlist_fuzz_kw");
  static const std::string path = (dir.path() / "KALDO.OVL").string();
  return path;
}

std::unique_ptr<Translator> load_keywords(Console& screen, std::string_view file) {
  {
    std::ofstream out(keyword_file(), std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  auto t = std::make_unique<Translator>(screen);
  ld_tab(*t, keyword_file().c_str());
  return t;
}

const Translator& shipped_keywords() {
  static SilentConsole screen;
  static const std::unique_ptr<Translator> t = [] {
    std::ifstream in(KALDO_OVL_PATH, std::ios::binary);
    return load_keywords(screen, std::string(std::istreambuf_iterator<char>(in), {}));
  }();
  return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view keywords = split_off(input, kKeywordPart);
  std::string_view symbols = split_off(input, kSymbolPart);
  uint16_t first_line = (data[0] & 1) ? 18000 : 10;

  SilentConsole screen;
  std::unique_ptr<Translator> own;
  if (!keywords.empty()) own = load_keywords(screen, keywords);
  const Translator& t = own ? *own : shipped_keywords();
  check_program(input, first_line, t);
  check_symbols(symbols, input);
  check_pair(input, symbols);  // the second part read as a second page too
  return 0;
}
