// tmlist: lists a tokenized TREMIC program (.TMA, .TMX) as text and checks
// the structure of its files.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "detokenizer.h"
#include "input_file.h"
#include "keywords.h"
#include "output_file.h"
#include "run_files.h"
#include "platform/console.h"
#include "program_check.h"
#include "recovered_program.h"
#include "report_check.h"
#include "source_recovery.h"
#include "set_check.h"
#include "state.h"
#include "sym_reader.h"

namespace {

constexpr int kSound = 0, kFaulty = 1, kUnreadable = 2;

const char kUsage[] =
    "usage: tmlist [-k KEYWORDS] [-s] NAME\n"
    "       tmlist [-k KEYWORDS] --source NAME [-o FILE]\n"
    "       tmlist --help | -h | --version\n"
    "\n"
    "Lists the tokenized TREMIC program NAME.TMA (and NAME.TMX when it holds\n"
    "records) on standard output, one line per record in the form of a kaldo\n"
    "listing line, and checks the structure of both files: record lengths and\n"
    "CRs, line numbers 10, 20, ... (18000, 18010, ... in NAME.TMX), the\n"
    "trailer and nothing after it; that the two trailers come from one run;\n"
    "and, when NAME.SYM exists, its form and that no second page it names\n"
    "is missing. Faults go to standard error with the file name and byte\n"
    "offset. The files carry no checksum: a changed byte inside a record's\n"
    "tokens cannot be seen.\n"
    "\n"
    "  -k FILE    keyword table to decode with (default: KALDO_OVL, else KALDO.OVL\n"
    "             here, else the copy installed with kaldo)\n"
    "  -s         append the symbol table from NAME.SYM (then required)\n"
    "  --source   write a .TME source instead (to standard output, or to FILE\n"
    "             with -o) from NAME.TMA, NAME.TMX and NAME.SYM when present,\n"
    "             which kaldo translates to the same NAME.TMA and NAME.TMX\n"
    "             apart from the trailer's time; what cannot come back is\n"
    "             named on standard error with its offset (exit code 1)\n"
    "  --help, -h this text\n"
    "  --version  the program's version and edition\n"
    "\n"
    "Names are found as kaldo finds them: exact first, then in any letter case.\n"
    "Exit code: 0 sound files, 1 a fault was found, 2 a file cannot be read\n"
    "(missing, a folder, a FIFO or other non-regular file, no permission)\n"
    "or standard output cannot be written.\n";

// After a bad command line, on standard error.
const char kShortUsage[] =
    "usage: tmlist [-k KEYWORDS] [-s | --source [-o FILE]] NAME (see tmlist --help)\n";

// Keyword-file diagnostics go to standard error; there is no key wait.
struct ErrorConsole : Console {
  void write(const std::string& text) override { std::fputs(text.c_str(), stderr); }
  void wait_key() override {}
};

struct Options {
  std::string keywords;  // -k; else looked up as kaldo looks it up
  bool symbols = false;
  bool source = false;
  std::string output;  // with --source: the file to write, or standard output
  std::string name;
};

// False for a bad command line; unknown then names an option we do not have.
bool parse_options(int argc, char** argv, Options& opt, std::string& unknown) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-k" && i + 1 < argc)
      opt.keywords = argv[++i];
    else if (a == "-s")
      opt.symbols = true;
    else if (a == "--source")
      opt.source = true;
    else if (a == "-o" && i + 1 < argc && opt.output.empty())
      opt.output = argv[++i];
    else if (!a.empty() && a[0] != '-' && opt.name.empty())
      opt.name = a;
    else {
      if (a.size() > 1 && a[0] == '-' && a != "-k" && a != "-o") unknown = a;
      return false;
    }
  }
  if (opt.source && opt.symbols) return false;
  if (!opt.source && !opt.output.empty()) return false;
  return !opt.name.empty();
}

// NAME up to its first '.', its file part in capitals, as kaldo derives it.
std::string base_name(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::size_t file = slash == std::string::npos ? 0 : slash + 1;
  std::string base = name.substr(0, name.find('.', file));
  for (std::size_t i = file; i < base.size(); ++i)
    if (base[i] >= 'a' && base[i] <= 'z') base[i] = static_cast<char>(base[i] - 'a' + 'A');
  return base;
}

// Reads a file the run needs; present tells whether it exists. False (with
// the message) when it cannot be read, or is absent and required.
bool read_needed(const std::string& name, bool required, std::string& bytes, bool& present,
                 const char* what = "") {
  std::string reason;
  InputState state = read_input(name, bytes, reason);
  present = state != InputState::kAbsent;
  switch (state) {
    case InputState::kRead:
      return true;
    case InputState::kAbsent:
      if (!required) return true;
      reason = "no such file";
      break;
    case InputState::kUnreadable:
      break;
  }
  std::fprintf(stderr, "tmlist: cannot read %s%s: %s\n", what, name.c_str(), reason.c_str());
  return false;
}

void report(const std::string& file, const FileFault& f) {
  std::fprintf(stderr, "%s: offset %zu: %s\n", file.c_str(), f.offset, f.text.c_str());
}

// Lists one program file and reports its faults; returns whether it is sound.
bool list_program(const Translator& t, const std::string& file, const ProgramContents& p) {
  for (const ProgramRecord& r : p.records) {
    // Written as bytes: a NUL from the source must not cut the line.
    std::string line = std::to_string(r.line) + detokenize(t.rw_tab, r.tokens) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (!p.time_text.empty()) std::printf("' built %s\n", p.time_text.c_str());
  for (const FileFault& f : p.faults) report(file, f);
  return p.faults.empty();
}

struct FileNames {
  std::string tma, tmx, sym;
  explicit FileNames(const std::string& base)
      : tma(base + ".TMA"), tmx(base + ".TMX"), sym(base + ".SYM") {}
};

// The faults of the files taken together; whether there were none.
bool check_set(const FileNames& f, const ProgramContents& first, const ProgramContents& second,
               const SymbolReport& symbols, bool second_empty) {
  std::optional<FileFault> fault =
      second_empty ? lost_second_page(first, symbols.rows, f.sym) : different_runs(first, second, f.tma);
  if (fault) report(f.tmx, *fault);
  return !fault;
}

// The line of every gap between the records, as the recovery numbers them.
std::vector<uint16_t> gap_lines_of(const FileNames& f, const std::string& first, const std::string& second) {
  RecoveredProgram program;
  std::vector<std::string> faults;  // read_program's, reported with the listing
  program.add_file(first, f.tma, 10, faults);
  if (!second.empty()) program.add_file(second, f.tmx, 18000, faults);
  program.index_gaps();
  return program.gap_lines();
}

// Lists the report with -s; its faults of form, then those that the rows
// show against kaldo's rules and the program files. A line that only a lost
// second page holds is left to the lost page's fault.
bool list_symbols(const std::string& file, const SymbolReport& symbols, bool print,
                  const std::vector<uint16_t>& gap_lines, const ProgramContents& first, bool second_empty) {
  if (print)
    for (const SymbolRow& row : symbols.rows) std::printf("%s\n", describe_symbol(row).c_str());
  for (const FileFault& f : symbols.faults) report(file, f);
  bool sound = symbols.faults.empty();
  for (const RowFault& f : check_report(symbols.rows, gap_lines, symbols.faults.empty()).faults) {
    if (second_empty && only_a_second_page_holds(first, symbols.rows[f.row])) continue;
    report(file, f.fault);
    sound = false;
  }
  return sound;
}

bool write_source(const std::string& output, const std::string& text, std::string& reason) {
  if (!output.empty()) return write_output(output, text, reason);
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  reason = std::strerror(errno);
  return false;
}

// --source: the files that are there, the source written, what could not
// come back on standard error.
int recover(const Translator& t, const FileNames& f, const std::string& output, bool sound) {
  RecoveryFiles files{f.tma, f.tmx, f.sym, "", std::nullopt, std::nullopt};
  std::string second, symbols;
  bool present = false, have_symbols = false;
  if (!read_needed(f.tma, true, files.tma, present) || !read_needed(f.tmx, false, second, present) ||
      !read_needed(f.sym, false, symbols, have_symbols))
    return kUnreadable;
  if (!second.empty()) files.tmx = second;
  if (have_symbols) files.sym = symbols;
  Recovery r = recover_source(t.rw_tab, files);
  std::string reason;
  if (!write_source(output, r.source, reason)) {
    std::fprintf(stderr, "tmlist: cannot write %s: %s\n", output.empty() ? "the source" : output.c_str(),
                 reason.c_str());
    return kUnreadable;
  }
  for (const std::string& problem : r.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  SymbolReport table = have_symbols ? read_symbol_report(symbols) : SymbolReport{};
  sound &= check_set(f, read_program(files.tma, 10), read_program(second, 18000), table, second.empty());
  return sound && r.problems.empty() ? kSound : kFaulty;
}

int run(const Options& opt) {
  ErrorConsole errors;
  auto t = std::make_unique<Translator>(errors);
  const std::string keywords = opt.keywords.empty() ? find_keyword_file(*t, "tmlist") : opt.keywords;
  if (keywords.empty()) return kUnreadable;
  std::string keyword_bytes;  // read to check the file; ld_tab reads it again
  bool present;
  if (!read_needed(keywords, true, keyword_bytes, present, "the keyword file ")) return kUnreadable;
  ld_tab(*t, keywords.c_str(), "tmlist");
  bool sound = t->err_count == 0;

  FileNames f(base_name(opt.name));
  if (opt.source) return recover(*t, f, opt.output, sound);
  std::string first, second, symbols;
  bool have_symbols = false;
  // Every file is read before anything is listed; NAME.SYM is checked
  // whenever it exists, and listed with -s.
  if (!read_needed(f.tma, true, first, present) || !read_needed(f.tmx, false, second, present) ||
      !read_needed(f.sym, opt.symbols, symbols, have_symbols))
    return kUnreadable;
  ProgramContents page1 = read_program(first, 10), page2 = read_program(second, 18000);
  SymbolReport table = have_symbols ? read_symbol_report(symbols) : SymbolReport{};

  sound &= list_program(*t, f.tma, page1);
  if (!second.empty()) sound &= list_program(*t, f.tmx, page2);
  sound &= check_set(f, page1, page2, table, second.empty());
  if (have_symbols)
    sound &= list_symbols(f.sym, table, opt.symbols, gap_lines_of(f, first, second), page1, second.empty());
  return sound ? kSound : kFaulty;
}

// A listing that could not be written whole (a full disk) is no success.
int finish(int code) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
  std::fprintf(stderr, "tmlist: cannot write to standard output: %s\n", std::strerror(errno));
  return kUnreadable;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file size limit then fails with EFBIG and is reported,
  // where the signal would end tmlist without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return finish(kSound);
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tmlist 2.01\nfor the files of kaldo 2.01\nEdizione %s %s\n", build_time_text().c_str(),
                build_date_text().c_str());
    return finish(kSound);
  }
  Options opt;
  std::string unknown;
  if (!parse_options(argc, argv, opt, unknown)) {
    if (!unknown.empty()) std::fprintf(stderr, "tmlist: unknown option '%s'\n", unknown.c_str());
    std::fputs(kShortUsage, stderr);
    return kUnreadable;
  }
  return finish(run(opt));
}
