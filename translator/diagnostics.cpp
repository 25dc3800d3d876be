#include "diagnostics.h"

#include <algorithm>

#include "state.h"

namespace {

// Messages by error number; 4, 5, 6, 8 and 9 serve checks of our own.
const char* const kMessages[] = {
    "errore sconosciuto",
    "troppi argomenti - ignorati",
    "file sorgente non trovato",
    "impossibile creare file di uscita",
    "linea sorgente troppo lunga (max 510 car.) - troncata",
    "costante stringa troppo lunga (max 117 car.) - troncata",
    "numero troppo lungo (max 31 cifre) - troncato",
    "nel file delle parole chiave",
    "linea tokenizzata troppo lunga - troncata",
    "tabella dei simboli piena (max 399 simboli)",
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
};

// The rest of the line from the cursor.
const char* rest_of_line(const Translator& t) {
  return t.line.c_str() + std::min(t.source, t.line.size());
}

}  // namespace

const char* error_message(int er_cod) {
  constexpr int kLast = static_cast<int>(sizeof kMessages / sizeof kMessages[0]) - 1;
  if (er_cod < 1 || er_cod > kLast) return kMessages[0];
  return kMessages[er_cod];
}

void error(Translator& t, int16_t er_cod) {
  if (er_cod > 10) {
    t.con.printf("\n%s %d: %s", t.file_included.c_str(), t.source_line, t.line.c_str());
    t.con.printf("-> %s %s", t.token.c_str(), rest_of_line(t));
    t.con.printf("Errore: ");
  }
  bool to_listing = t.list == 1 && t.lst_fp;
  if (to_listing) {
    t.lst_fp->printf("\nlinea %d: %s", t.line_c, t.line.c_str());
    t.lst_fp->printf(">> %s %s", t.token.c_str(), rest_of_line(t));
    t.lst_fp->printf("Errore: ");
  }
  const char* message = error_message(er_cod);
  t.con.printf("%s\n\n", message);
  if (to_listing) t.lst_fp->printf("%s\n\n", message);
  ++t.err_count;
}

void abort_compile(Translator& t) {
  t.con.printf("Errori - premere un tasto per proseguire\n");
  t.con.wait_key();
  throw RunEnd{1};
}

void exit_now(int code) { throw RunEnd{code}; }
