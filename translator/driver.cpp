#include "driver.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "directives.h"
#include "gnu_diagnostics.h"
#include "keywords.h"
#include "lexer.h"
#include "line_compiler.h"
#include "listing.h"
#include "program_files.h"
#include "state.h"

namespace {

constexpr std::size_t kMaxArgument = 12;  // an 8.3 name
constexpr std::size_t kMaxBase = 8;

void print_usage(Translator& t) {
  t.con.printf(
      "..il formato e' kaldo <nome file> [/l] [/s]\t\t\n/l = genera anche file .TXT\n\t\t\n"
      "/s = genera anche .TXT con commenti\n");
}

// Upper-cases the source argument and derives the five file names from its
// base. Returns false (and names nothing) when the argument does not fit.
bool derive_names(Translator& t, const char* argument) {
  std::string name = argument;
  std::string base = name.substr(0, name.find('.'));
  if (name.size() > kMaxArgument || base.size() > kMaxBase) {
    t.con.printf("nome del file sorgente troppo lungo (max 8 caratteri e estensione): %s\n",
                 argument);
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

std::unique_ptr<OutStream> create_output(Translator& t, const Text<13>& name, bool text_mode) {
  auto stream = OutStream::create(name.c_str(), text_mode);
  if (!stream) error(t, kErrCannotCreate);
  return stream;
}

void open_streams(Translator& t) {
  t.inp_fp = InStream::open(t.file_in.c_str());
  if (!t.inp_fp) {
    error(t, kErrSourceNotFound);
    abort_compile(t);
  }
  t.obj_fp = create_output(t, t.file_obj, false);
  t.obj_fp2 = create_output(t, t.file_obj2, false);
  t.sym_fp = create_output(t, t.file_sym, false);
  if (t.list == 1) t.lst_fp = create_output(t, t.file_lst, true);
}

void close_all(Translator& t) {
  t.inp_fp.reset();
  t.includer.reset();
  t.obj_fp.reset();
  t.obj_fp2.reset();
  t.sym_fp.reset();
  t.lst_fp.reset();
}

bool is_switch(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

int translate(Translator& t, int argc, const char* const* argv) {
  t.list = 0;
  header(t);
  if (argc < 2) {
    print_usage(t);
    return 1;
  }
  if (argc > 3) error(t, kErrTooManyArguments);
  if (argc >= 3 && is_switch(argv[2], "/l")) {
    t.list = 1;
    t.xlist = 0;
  } else if (argc >= 3 && is_switch(argv[2], "/s")) {
    t.list = 1;
    t.xlist = 1;
  }
  if (!derive_names(t, argv[1])) return 1;
  open_streams(t);
  ld_tab(t, "KALDO.OVL");
  t.pass = 1;
  pass_1(t);
  t.pass = 2;
  pass_2(t);

  tail(t);
  if (t.xpage_flg == 1) tail2(t);
  t.con.printf("\nProcesso terminato - errori totali %d\n", t.err_count);
  if (t.list == 1 && t.err_count != 0 && t.lst_fp)
    t.lst_fp->printf("\nProcesso terminato - errori totali %d\n", t.err_count);
  if (argc >= 3 && is_switch(argv[2], "/s")) disp_tab2(t, kSymbolTableSize);
  gensym(t, t.usymb_idx);
  close_all(t);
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
    nxt_tok(t);
    if (t.tok_cod == TK_CR) continue;
    if (t.tok_nam[0] == '#') {
      if (directive_p1(t)) return;
      continue;
    }
    t.line_c = static_cast<int16_t>(t.line_c + 10);
  }
}

void pass_2(Translator& t) {
  t.file_included = t.file_in;
  t.source_line = 0;
  t.line_c = 10;
  t.inp_fp->rewind();
  // The first line is passed over unexamined: a CODE there is not found.
  get_line(t);
  while (t.tok_cod != TK_CODE) {
    get_line(t);
    nxt_tok(t);
    nxt_tok(t);
  }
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
    return end.code;
  }
}
