#include "diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "gnu_diagnostics.h"
#include "run_files.h"
#include "state.h"

namespace {

constexpr const char* kUnknown = "errore sconosciuto";

// Messages by error number; 33 and up serve checks of our own.
const char* const kMessages[] = {
    kUnknown,
    "troppi argomenti - ignorati",
    "file sorgente non trovato",
    "impossibile creare file di uscita",
    kUnknown,
    kUnknown,
    kUnknown,
    "nel file delle parole chiave",
    kUnknown,
    kUnknown,
    "previsto identificatore",
    "identificatore non dichiarato",
    "bug interno",
    "non piu' simboli TREMIC disponibili",
    "direttiva sconosciuta",
    "simbolo definito piu' volte",
    "previsto END",
    "costante stringa non terminata da virgolette",
    "previsto =",
    "prevista costante stringa",
    "costante troppo lunga (max 40 car.)",
    "non piu' simboli disponibili per variabili fast",
    "numero troppo grande per costante fast",
    "prevista costante",
    "tipo non ammesso",
    "previsto ENDIF",
    "#IF dentro blocco #IF/#ENDIF",
    "#INCLUDE annidiata",
    "file da includere non trovato",
    "#ENDINCLUDE senza #INCLUDE",
    "nome file errato",
    "espressione errata",
    "usare '_' davanti alle costanti numeriche di compilazione",
    "numero di linea oltre 32767",
    "linea sorgente troppo lunga (max 510 car.) - troncata",
    "costante stringa troppo lunga (max 117 car.) - troncata",
    "numero troppo lungo (max 31 cifre) - troncato",
    "linea tokenizzata troppo lunga - troncata",
    "tabella dei simboli piena (max 399 simboli)",
    "previsto identificatore",
    "errore di scrittura del file di uscita",
};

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

const char* error_message(int er_cod) {
  constexpr int kLast = static_cast<int>(sizeof kMessages / sizeof kMessages[0]) - 1;
  if (er_cod < 1 || er_cod > kLast) return kMessages[0];
  return kMessages[er_cod];
}

bool has_source_place(int16_t er_cod) { return er_cod > 10 && er_cod != kErrWriteFailed; }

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
  close_outputs(t);  // what was written stays, whatever happens at the prompt
  t.con.printf("Errori - premere un tasto per proseguire\n");
  t.con.wait_key();
  throw RunEnd{1};
}

void exit_now(int code) { throw RunEnd{code}; }
