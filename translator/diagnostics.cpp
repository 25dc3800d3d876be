#include "diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "error_messages.h"
#include "gnu_diagnostics.h"
#include "library_io.h"
#include "run_files.h"
#include "state.h"

namespace {

// The rest of the line from the cursor.
std::string_view rest_of_line(const Translator& t) {
  return t.line.view().substr(std::min(t.source, t.line.size()));
}

// Bytes of the source or a file name: into the listing as they are, onto
// the screen as the screen shows echoed bytes.
void append_bytes(std::string& out, std::string_view bytes, const Console* screen) {
  if (screen) {
    screen->append_echoed(out, bytes);
  } else {
    out.append(bytes);
  }
}

// The line, the token and the rest of the line go out as the bytes they
// hold, so that a NUL byte in the source cannot cut them.
std::string heading_tail(const Translator& t, const char* arrow, const Console* screen) {
  std::string text;
  append_bytes(text, t.line.view(), screen);
  text += arrow;
  text += ' ';
  append_bytes(text, t.token.view(), screen);
  text += ' ';
  append_bytes(text, rest_of_line(t), screen);
  text += "Errore: ";
  return text;
}

// "\nFILE LINE: " and the tail, for the screen.
std::string screen_heading(const Translator& t) {
  std::string text = "\n";
  t.con.append_echoed(text, std::string_view(t.file_included.c_str()));
  text += ' ' + std::to_string(t.source_line) + ": ";
  return text + heading_tail(t, "->", &t.con);
}

// The message of er_cod, ": " and the detail (a file and a reason) when
// there is one, and the empty line after it.
std::string message_text(int16_t er_cod, std::string_view detail, const Console* screen) {
  std::string text = error_message(er_cod);
  if (!detail.empty()) {
    text += ": ";
    append_bytes(text, detail, screen);
  }
  return text + "\n\n";
}

}  // namespace

void error(Translator& t, int16_t er_cod) { error(t, er_cod, {}); }

void error(Translator& t, int16_t er_cod, std::string_view detail) {
  if (t.observer) t.observer->error(t, er_cod, detail);
  if (t.gnu_diagnostics) t.con.warn(gnu_diagnostic(t, er_cod, detail));
  if (has_source_place(er_cod)) t.con.write(screen_heading(t));
  bool to_listing = t.list == 1 && t.lst_fp;
  if (to_listing && er_cod != kErrWriteFailed) {
    t.lst_fp->printf("\nlinea %d: ", t.line_c);
    std::string tail = heading_tail(t, ">>", nullptr);
    t.lst_fp->write(tail.data(), tail.size());
  } else if (to_listing) {
    t.lst_fp->printf("\nErrore: ");  // no source line is involved
  }
  std::string message = message_text(er_cod, detail, nullptr);
  t.con.write(t.con.shows_terminal() ? message_text(er_cod, detail, &t.con) : message);
  if (to_listing) t.lst_fp->write(message.data(), message.size());
  ++t.err_count;
}

void abort_compile(Translator& t) {
  close_outputs(t);
  keep_run_outputs(t);  // what was written stays, whatever happens at the prompt
  t.con.printf("Errori - premere un tasto per proseguire\n");
  t.con.wait_key();
  throw RunEnd{1};
}

void exit_now(int code) { throw RunEnd{code}; }
