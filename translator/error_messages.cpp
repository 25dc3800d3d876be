/*
 * Turns an error number into its Italian message by direct indexing, with one fallback text for
 * numbers that have none, and separately decides which errors are shown with a source place.
 */
#include "error_messages.h"

namespace {

// Also fills the slots of 4, 5, 6, 8 and 9, so that each later message keeps the index equal to
// its number.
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

}  // namespace

const char* error_message(int er_cod) {
  // Taken from the table's size, 41 entries giving 40, so a message added at the end is reachable
  // without a change here.
  constexpr int kLast = static_cast<int>(sizeof kMessages / sizeof kMessages[0]) - 1;
  if (er_cod < 1 || er_cod > kLast) return kMessages[0];
  return kMessages[er_cod];
}

// The upper side is open: a new number above 40 counts as having a source place unless it is
// excluded here like kErrWriteFailed.
bool has_source_place(int16_t er_cod) { return er_cod > 10 && er_cod != kErrWriteFailed; }
