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
#include "state.h"
#include "sym_reader.h"

namespace {

constexpr int kSound = 0, kFaulty = 1, kUnreadable = 2;

const char kUsage[] =
    "usage: tmlist [-k KEYWORDS] [-s] NAME\n"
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
  std::string name;
};

bool parse_options(int argc, char** argv, Options& opt) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-k" && i + 1 < argc)
      opt.keywords = argv[++i];
    else if (a == "-s")
      opt.symbols = true;
    else if (!a.empty() && a[0] != '-' && opt.name.empty())
      opt.name = a;
    else
      return false;
  }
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
