// tmlist: lists a tokenized TREMIC program (.TMA, .TMX) as text and checks
// the structure of its files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "detokenizer.h"
#include "keywords.h"
#include "platform/files.h"
#include "program_check.h"
#include "source_recovery.h"
#include "state.h"
#include "sym_reader.h"

namespace {

constexpr int kSound = 0, kFaulty = 1, kUnreadable = 2;

const char kUsage[] =
    "usage: tmlist [-k KEYWORDS] [-s] NAME\n"
    "       tmlist [-k KEYWORDS] --source NAME [-o FILE]\n"
    "\n"
    "Lists the tokenized TREMIC program NAME.TMA (and NAME.TMX when it holds\n"
    "records) on standard output, one line per record in the form of a kaldo\n"
    "listing line, and checks the structure of both files: record lengths and\n"
    "CRs, line numbers 10, 20, ... (18000, 18010, ... in NAME.TMX), the\n"
    "trailer and nothing after it. Faults go to standard error with the file\n"
    "name and byte offset.\n"
    "\n"
    "  -k FILE  keyword table to decode with (default KALDO.OVL)\n"
    "  -s       append the symbol table from NAME.SYM\n"
    "  --source write a .TME source (to standard output, or to FILE with -o)\n"
    "           from NAME.TMA, NAME.TMX and NAME.SYM when present, which kaldo\n"
    "           translates to the same NAME.TMA and NAME.TMX apart from the\n"
    "           trailer's time; what cannot come back is named on standard\n"
    "           error with its offset, and the exit code is then 1\n"
    "  --help   this text\n"
    "\n"
    "Names are found as kaldo finds them: exact first, then in any letter case.\n"
    "Exit code: 0 sound files, 1 a fault was found, 2 a file cannot be read.\n";

// Keyword-file diagnostics go to standard error; there is no key wait.
struct ErrorConsole : Console {
  void write(const std::string& text) override { std::fputs(text.c_str(), stderr); }
  void wait_key() override {}
};

struct Options {
  std::string keywords = "KALDO.OVL";
  bool symbols = false;
  bool source = false;
  std::string output;  // with --source: the file to write, or standard output
  std::string name;
};

bool parse_options(int argc, char** argv, Options& opt) {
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
    else
      return false;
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

bool read_whole(const std::string& name, std::string& bytes) {
  std::FILE* f = std::fopen(dos_resolve(name).c_str(), "rb");
  if (!f) return false;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Lists one program file and reports its faults; returns whether it is sound.
bool list_program(const Translator& t, const std::string& file, const std::string& bytes,
                  uint16_t first_line) {
  ProgramContents p = read_program(bytes, first_line);
  for (const ProgramRecord& r : p.records) {
    // Written as bytes: a NUL from the source must not cut the line.
    std::string line = std::to_string(r.line) + detokenize(t.rw_tab, r.tokens) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (!p.time_text.empty()) std::printf("' built %s\n", p.time_text.c_str());
  for (const FileFault& f : p.faults)
    std::fprintf(stderr, "%s: offset %zu: %s\n", file.c_str(), f.offset, f.text.c_str());
  return p.faults.empty();
}

bool list_symbols(const std::string& file, const std::string& text) {
  std::vector<int> bad;
  for (const SymbolRow& row : read_symbol_report(text, bad))
    std::printf("%s\n", describe_symbol(row).c_str());
  for (int line : bad) std::fprintf(stderr, "%s: line %d: unreadable symbol row\n", file.c_str(), line);
  return bad.empty();
}

bool write_source(const std::string& output, const std::string& text) {
  if (output.empty()) return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  std::FILE* f = std::fopen(output.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

int recover(const Translator& t, const Options& opt, const std::string& base, bool sound) {
  RecoveryFiles files{base + ".TMA", base + ".TMX", base + ".SYM", "", std::nullopt, std::nullopt};
  if (!read_whole(files.tma_name, files.tma)) {
    std::fprintf(stderr, "tmlist: cannot read %s\n", files.tma_name.c_str());
    return kUnreadable;
  }
  std::string bytes;
  if (read_whole(files.tmx_name, bytes) && !bytes.empty()) files.tmx = bytes;
  bytes.clear();
  if (read_whole(files.sym_name, bytes)) files.sym = bytes;
  Recovery r = recover_source(t.rw_tab, files);
  if (!write_source(opt.output, r.source)) {
    std::fprintf(stderr, "tmlist: cannot write %s\n", opt.output.empty() ? "the source" : opt.output.c_str());
    return kUnreadable;
  }
  for (const std::string& problem : r.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  return sound && r.problems.empty() ? kSound : kFaulty;
}

int run(const Options& opt) {
  ErrorConsole errors;
  auto t = std::make_unique<Translator>(errors);
  if (!InStream::open(opt.keywords)) {
    std::fprintf(stderr, "tmlist: cannot read the keyword file %s\n", opt.keywords.c_str());
    return kUnreadable;
  }
  ld_tab(*t, opt.keywords.c_str());
  bool sound = t->err_count == 0;

  std::string base = base_name(opt.name);
  if (opt.source) return recover(*t, opt, base, sound);
  std::string tma = base + ".TMA", tmx = base + ".TMX", sym = base + ".SYM";
  std::string first, second, symbols;
  if (!read_whole(tma, first)) {
    std::fprintf(stderr, "tmlist: cannot read %s\n", tma.c_str());
    return kUnreadable;
  }
  sound &= list_program(*t, tma, first, 10);
  if (read_whole(tmx, second) && !second.empty()) sound &= list_program(*t, tmx, second, 18000);
  if (opt.symbols) {
    if (!read_whole(sym, symbols)) {
      std::fprintf(stderr, "tmlist: cannot read %s\n", sym.c_str());
      return kUnreadable;
    }
    sound &= list_symbols(sym, symbols);
  }
  return sound ? kSound : kFaulty;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return kSound;
  }
  Options opt;
  if (!parse_options(argc, argv, opt)) {
    std::fputs(kUsage, stderr);
    return kUnreadable;
  }
  int code = run(opt);
  std::fflush(stdout);
  return code;
}
