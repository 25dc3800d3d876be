// tremic-keywords: writes the keyword list of a TREMIC keyword table as a
// vim syntax script or a TextMate grammar, so editor highlighting follows
// the table kaldo translates with.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "keyword_export.h"
#include "keywords.h"
#include "platform/files.h"
#include "state.h"

namespace {

#ifndef TREMIC_KEYWORDS_VERSION
// The value must be a string literal, since --version joins it to its neighbours at compile time.
#define TREMIC_KEYWORDS_VERSION "unknown"
#endif

const char kUsage[] =
    "usage: tremic-keywords vim|textmate [-o OUTPUT] [KEYWORDS]\n"
    "       tremic-keywords --help | -h | --version\n"
    "\n"
    "Reads the keyword table KEYWORDS (default KALDO.OVL) and writes its\n"
    "keywords as a vim syntax script (vim) or a TextMate grammar (textmate)\n"
    "to OUTPUT, or to standard output. Exit code 0, 1 when the table has a\n"
    "fault (nothing is written), 2 for a bad command line.\n";

// The loader's diagnostics go to standard error; there is no key wait.
struct ErrorConsole : Console {
  // Standard output may be carrying the exported text when no -o is given, so diagnostics must
  // stay out of it.
  void write(const std::string& text) override { std::fputs(text.c_str(), stderr); }
  void wait_key() override {}
};

// An empty output name means standard output; write_text decides by it.
struct Options {
  std::string format;
  std::string output;
  std::string keywords = "KALDO.OVL";
};

// The format must come first; -o and the keyword file may follow in either order. A repeated -o
// overrides the earlier one, while a second file name is refused. On false, opt may be partly
// filled.
bool parse_options(int argc, char** argv, Options& opt) {
  if (argc < 2) return false;
  opt.format = argv[1];
  if (opt.format != "vim" && opt.format != "textmate") return false;
  bool named = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // As the last argument, -o has no name to take and falls through to the refusal.
    if (a == "-o" && i + 1 < argc)
      opt.output = argv[++i];
    else if (!a.empty() && a[0] != '-' && !named)
      opt.keywords = a, named = true;
    else
      return false;
  }
  return true;
}

bool write_text(const std::string& name, const std::string& text) {
  std::FILE* f = name.empty() ? stdout : std::fopen(name.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered data may fail to reach the disk only at this point, so the result counts too. The
  // call stands before ok so that the file is closed even after a short write; standard output is
  // flushed but stays open.
  ok = (name.empty() ? std::fflush(f) : std::fclose(f)) == 0 && ok;
  return ok;
}

int run(const Options& opt) {
  // Only a probe for a clear message: the result is dropped and ld_tab gets the name again.
  if (!InStream::open(opt.keywords)) {
    std::fprintf(stderr, "tremic-keywords: cannot read the keyword file %s\n", opt.keywords.c_str());
    return 1;
  }
  ErrorConsole errors;
  // The console is declared before the translator and so outlives it.
  auto t = std::make_unique<Translator>(errors);
  ld_tab(*t, opt.keywords.c_str(), "tremic-keywords");
  // Checked before write_text, whose opening would already empty an existing output file.
  if (t->err_count != 0) {
    std::fprintf(stderr, "tremic-keywords: %s has faults; nothing written\n", opt.keywords.c_str());
    return 1;
  }
  std::vector<std::string> words = usable_keywords(t->rw_tab);
  std::string text = opt.format == "vim" ? vim_keyword_syntax(words) : textmate_keyword_grammar(words);
  if (!write_text(opt.output, text)) {
    std::fprintf(stderr, "tremic-keywords: cannot write %s\n", opt.output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version count only as the sole argument; with anything beside them, parse_options
  // refuses the line.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("tremic-keywords " TREMIC_KEYWORDS_VERSION "\n", stdout);
    return 0;
  }
  Options opt;
  if (!parse_options(argc, argv, opt)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return run(opt);
}
