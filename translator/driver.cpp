#include "driver.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "directives.h"
#include "error_explanations.h"
#include "gnu_diagnostics.h"
#include "keywords.h"
#include "lexer.h"
#include "line_compiler.h"
#include "listing.h"
#include "program_files.h"
#include "run_files.h"
#include "run_time.h"
#include "state.h"

namespace {

#define KALDO_USAGE                                 \
  "usage: kaldo NAME [/l | /s]\n"                    \
  "       kaldo --diagnostics=gnu NAME [/l | /s]\n"  \
  "       kaldo --explain N\n"                       \
  "       kaldo --help | -h | --version\n"

const char kHelp[] =
    KALDO_USAGE
    "\n"
    "Translates the TREMIC source NAME.TME in two passes into the tokenized\n"
    "program. NAME may be a path (src/PROG, /abs/path/PROG): the source, its\n"
    "included files and the outputs are then in that folder. Its last part is\n"
    "an 8.3 name (at most 8 characters before the dot), any extension is\n"
    "dropped, and it is looked up as DOS would: exact, then in any case.\n"
    "\n"
    "  /l         also write the listing NAME.TXT\n"
    "  /s         as /l, with the comment lines and a dump of the symbols\n"
    "  --help     this text;  --version  the version and edition\n"
    "  --diagnostics=gnu  also every error on standard error as\n"
    "             FILE:LINE:COLUMN: error: TEXT [N] (kaldo: error: TEXT [N]\n"
    "             when no source line is concerned), for editors\n"
    "  --explain N  error N in English: what causes it, how to mend it, an\n"
    "             example (N from 1 to 40)\n"
    "\n"
    "Files read:    NAME.TME, the files it includes, the keyword table KALDO.OVL\n"
    "Files written: NAME.TMA (page 1), NAME.TMX (page 2, empty without #PAGE),\n"
    "               NAME.SYM, and with /l or /s NAME.TXT\n"
    "\n"
    "KALDO.OVL is the file named by KALDO_OVL when that is set, else the first\n"
    "found of: KALDO.OVL in the source's folder, ../share/kaldo/KALDO.OVL\n"
    "beside the program, " KALDO_DATADIR "/kaldo/KALDO.OVL.\n"
    "\n"
    "Environment:\n"
    "  KALDO_OVL          the keyword table file to use\n"
    "  KALDO_DIAGNOSTICS  gnu: as --diagnostics=gnu (the option wins)\n"
    "  SOURCE_DATE_EPOCH  seconds since 1970-01-01 00:00:00 UTC: the time written\n"
    "                     in the trailers and for STAMP (in UTC), for identical\n"
    "                     files from identical sources\n"
    "\n"
    "Exit status: 0 without errors, 1 after errors (the prompt waits for a key\n"
    "only when standard input is a terminal), 128+N when ended by signal N.\n";

void print_usage(Translator& t) {
  t.con.printf(
      "..il formato e' kaldo <nome file> [/l] [/s]\t\t\n/l = genera anche file .TXT\n\t\t\n"
      "/s = genera anche .TXT con commenti\n");
}

// A usage error: the problem and the usage on standard error, exit code 2.
int usage_error(Translator& t, const std::string& problem) {
  t.con.warn("kaldo: " + problem);
  std::string usage = KALDO_USAGE "Try 'kaldo --help' for more information.";
  t.con.warn(usage);
  return 2;
}

// --explain N (or --explain=N): the explanation of error N on standard
// output; exit code 2 for no number or an unknown one.
int explain(Translator& t, const char* number) {
  if (!number) return usage_error(t, "--explain needs an error number, 1 to 40");
  int value = 0;
  const char* p = number;
  for (; *p >= '0' && *p <= '9' && value <= kLastErrorNumber; ++p) value = value * 10 + (*p - '0');
  const ErrorExplanation* e = (*p == '\0' && p != number) ? error_explanation(value) : nullptr;
  if (!e) {
    std::string text = "no error numbered '";
    t.con.append_echoed(text, number);
    return usage_error(t, text + "'; the numbers are 1 to 40");
  }
  t.con.write(explanation_text(*e));
  return 0;
}

// --help, -h, --version and --explain as the first argument: the text on
// standard output, nothing read or created; any other argument that starts
// with "--" is a usage error. Sets *code and returns true for these.
bool informative_option(Translator& t, int argc, const char* const* argv, int* code) {
  const char* arg = argv[1];
  *code = 0;
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    t.con.write(kHelp);
    return true;
  }
  if (std::strcmp(arg, "--version") == 0) {
    t.con.printf("kaldo 2.01\nEdizione %s %s\n", build_time_text().c_str(),
                 build_date_text().c_str());
    return true;
  }
  if (std::strcmp(arg, "--explain") == 0) {
    *code = explain(t, argc > 2 ? argv[2] : nullptr);
    return true;
  }
  if (std::strncmp(arg, "--explain=", 10) == 0) {
    *code = explain(t, arg + 10);
    return true;
  }
  if (std::strncmp(arg, "--", 2) != 0) return false;
  std::string text = "unknown option '";
  t.con.append_echoed(text, arg);
  *code = usage_error(t, text + "'");
  return true;
}

// The switch an argument that is no switch was likely meant to be: /l for
// -l, /L, -L, and so for s; empty for anything else.
std::string_view meant_switch(std::string_view arg) {
  if (arg.size() != 2 || (arg[0] != '-' && arg[0] != '/')) return {};
  if (arg[1] == 'l' || arg[1] == 'L') return "/l";
  if (arg[1] == 's' || arg[1] == 'S') return "/s";
  return {};
}

// One warning on standard error for every argument after the name that is
// not /l or /s; the arguments are handled as before all the same.
void warn_no_switches(Translator& t, int argc, const char* const* argv) {
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "/l" || arg == "/s") continue;
    std::string_view meant = meant_switch(arg);
    std::string text = "kaldo: warning: '";
    t.con.append_echoed(text, arg);
    text += "' is not a switch (did you mean ";
    text += meant.empty() ? "/l or /s" : meant;
    t.con.warn(text + "?)");
  }
}

// Splits the source argument at its last '/': the folder part, as typed,
// goes to source_dir; the 8.3 limits apply to the rest.
std::string take_folder(Translator& t, const std::string& argument) {
  std::size_t slash = argument.rfind('/');
  t.source_dir = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
  return slash == std::string::npos ? argument : argument.substr(slash + 1);
}

// Upper-cases the source name and derives the five file names from its
// base. Returns false (and names nothing) when the name does not fit.
bool derive_names(Translator& t, const char* argument) {
  std::string name = take_folder(t, argument);
  std::string base = name.substr(0, name.find('.'));
  if (name.size() > kMaxSourceName || base.size() > kMaxSourceBase) {
    std::string text = "nome del file sorgente troppo lungo (max 8 caratteri e estensione): ";
    t.con.append_echoed(text, argument);
    t.con.write(text + "\n");
    return false;
  }
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  t.file_in.assign(base + ".TME");
  t.file_obj.assign(base + ".TMA");
  t.file_obj2.assign(base + ".TMX");
  t.file_lst.assign(base + ".TXT");
  t.file_sym.assign(base + ".SYM");
  return true;
}

void open_streams(Translator& t) {
  t.inp_fp = open_input(t, t.file_in.view());
  if (!t.inp_fp) {
    error(t, kErrSourceNotFound);
    abort_compile(t);
  }
  create_outputs(t);
}

void load_keywords(Translator& t) {
  std::string path = find_keyword_file(t);
  if (path.empty())
    error(t, kErrKeywordFile);
  else
    ld_tab(t, path.c_str());
}

// A SOURCE_DATE_EPOCH that is no time is refused before any file is made.
bool fix_run_time(Translator& t) {
  std::string refused;
  if (take_source_date_epoch(t, &refused)) return true;
  t.con.warn("kaldo: SOURCE_DATE_EPOCH=\"" + refused +
             "\" is not a whole number of seconds since 1970-01-01 00:00:00 UTC"
             " (at most 253402300799)");
  return false;
}

void close_all(Translator& t) {
  t.inp_fp.reset();
  t.includer.reset();
  close_outputs(t);
}

bool is_switch(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

std::string closing_line(const Translator& t) {
  return "\nProcesso terminato - errori totali " + std::to_string(t.err_count) + "\n";
}

// The end of a run that completed: trailers, symbol report, the closing
// line and the listing's end. The outputs are closed before the count is
// shown, so that a write that failed is counted. The run is complete once
// the count is on the screen: only then may an interrupt leave its files.
void finish_run(Translator& t, bool symbol_dump) {
  tail(t);
  if (t.xpage_flg == 1) tail2(t);
  gensym(t, t.usymb_idx);
  close_output(t, t.obj_fp, t.file_obj);
  close_output(t, t.obj_fp2, t.file_obj2);
  close_output(t, t.sym_fp, t.file_sym);
  if (t.list == 1 && t.err_count != 0 && t.lst_fp) {
    std::string line = closing_line(t);
    t.lst_fp->write(line.data(), line.size());
  }
  if (symbol_dump) disp_tab2(t, kSymbolTableSize);
  close_all(t);
  t.con.write(closing_line(t));
  t.con.flush();
  keep_outputs();
}

int translate(Translator& t, int argc, const char* const* argv) {
  t.list = 0;
  int code = 0;
  if (argc >= 2 && informative_option(t, argc, argv, &code)) return code;
  header(t);
  if (argc < 2) {
    print_usage(t);
    return 1;
  }
  if (argc > 3) error(t, kErrTooManyArguments);
  warn_no_switches(t, argc, argv);
  if (argc >= 3 && is_switch(argv[2], "/l")) {
    t.list = 1;
    t.xlist = 0;
  } else if (argc >= 3 && is_switch(argv[2], "/s")) {
    t.list = 1;
    t.xlist = 1;
  }
  if (!derive_names(t, argv[1])) return 1;
  if (!fix_run_time(t)) return 1;
  run_time_text(t);  // one reading of the clock for the whole run
  open_streams(t);
  load_keywords(t);
  t.pass = 1;
  pass_1(t);
  t.pass = 2;
  pass_2(t);
  finish_run(t, argc >= 3 && is_switch(argv[2], "/s"));
  if (t.err_count == 0) return 0;
  t.con.printf("Errori - premere un tasto per proseguire\n");
  t.con.wait_key();
  return 1;
}

}  // namespace

void header(Translator& t) {
  t.con.printf("\nKALDO TREMIC pre-processor v.2.01 \t\t\t \n");
  t.con.printf("Edizione %s %s\n\n", build_time_text().c_str(), build_date_text().c_str());
}

void pass_1(Translator& t) {
  t.file_included = t.file_in;
  t.source_line = 0;
  for (;;) {
    get_line(t);
    // Refused tokens (reported) are passed over; the line holds a token all
    // the same, and pass 2 gives it a record.
    bool refused = false;
    for (nxt_tok(t); t.tok_refused; nxt_tok(t)) refused = true;
    if (t.tok_cod == TK_CR && !refused) continue;
    if (t.tok_nam[0] == '#') {
      if (directive_p1(t)) return;
      continue;
    }
    t.line_c = static_cast<int16_t>(t.line_c + 10);
  }
}

namespace {

// Pass 2 starts again at the start of the main source, also when pass 1
// ended inside an included file (which is closed).
void back_to_main_source(Translator& t) {
  if (t.includer) {
    t.inp_fp->close();
    t.inp_fp = std::move(t.includer);
  }
  t.inp_fp->rewind();
}

}  // namespace

void pass_2(Translator& t) {
  t.file_included = t.file_in;
  t.source_line = 0;
  t.line_c = 10;
  back_to_main_source(t);
  // The first line is passed over unexamined: a CODE there is not found.
  get_line(t);
  note_line_passed_over(t);
  while (t.tok_cod != TK_CODE || t.tok_refused) {
    get_line(t);
    nxt_tok(t);
    nxt_tok(t);
  }
  t.code_met = true;
  do {
    get_line(t);
    t.obj_point = 1;
    t.lst_buf.clear();
  } while (!comp_line(t));
  t.con.printf("Passata #2 completata\n");
}

int kaldo_run(Translator& t, int argc, const char* const* argv) {
  std::vector<const char*> args(argv, argv + argc);
  if (!take_diagnostics_option(t, args, std::getenv("KALDO_DIAGNOSTICS"))) return 1;
  try {
    return translate(t, static_cast<int>(args.size()), args.data());
  } catch (const RunEnd& end) {
    close_all(t);
    keep_outputs();  // a run ended on purpose keeps what it wrote
    return end.code;
  }
}
