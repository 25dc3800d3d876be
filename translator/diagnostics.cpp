#include "diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "error_messages.h"
#include "gnu_diagnostics.h"
#include "run_files.h"
#include "state.h"

namespace {

// The rest of the line from the cursor.
std::string_view rest_of_line(const Translator& t) {
  return t.line.view().substr(std::min(t.source, t.line.size()));
}

// The line, the token and the rest of the line go out as the bytes they
// hold, so that a NUL byte in the source cannot cut them.
std::string heading_tail(const Translator& t, const char* arrow) {
  std::string text(t.line.view());
  text += arrow;
  text += ' ';
  text += t.token.view();
  text += ' ';
  text += rest_of_line(t);
  text += "Errore: ";
  return text;
}

}  // namespace

void error(Translator& t, int16_t er_cod) { error(t, er_cod, {}); }

void error(Translator& t, int16_t er_cod, std::string_view detail) {
  if (t.gnu_diagnostics) t.con.warn(gnu_diagnostic(t, er_cod, detail));
  if (has_source_place(er_cod)) {
    t.con.printf("\n%s %d: ", t.file_included.c_str(), t.source_line);
    t.con.write(heading_tail(t, "->"));
  }
  bool to_listing = t.list == 1 && t.lst_fp;
  if (to_listing && er_cod != kErrWriteFailed) {
    t.lst_fp->printf("\nlinea %d: ", t.line_c);
    std::string tail = heading_tail(t, ">>");
    t.lst_fp->write(tail.data(), tail.size());
  } else if (to_listing) {
    t.lst_fp->printf("\nErrore: ");  // no source line is involved
  }
  std::string message = error_message(er_cod);
  if (!detail.empty()) message.append(": ").append(detail);
  message += "\n\n";
  t.con.write(message);
  if (to_listing) t.lst_fp->write(message.data(), message.size());
  ++t.err_count;
}

void abort_compile(Translator& t) {
  close_outputs(t);
  keep_outputs();  // what was written stays, whatever happens at the prompt
  t.con.printf("Errori - premere un tasto per proseguire\n");
  t.con.wait_key();
  throw RunEnd{1};
}

void exit_now(int code) { throw RunEnd{code}; }
