// The diagnostic texts by error number, written out here so that no test
// takes an expected message from the code under test.
#pragma once

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kaldo_test {

struct ExpectedMessage {
  int number;
  const char* text;
};

// Every error that has a text: 1 to 33 (4, 5, 6, 8 and 9 have none), then
// the checks of our own. Error 10 keeps its text but is never raised; a
// name position without a name is error 39.
inline constexpr ExpectedMessage kExpectedMessages[] = {
    {1, "troppi argomenti - ignorati"},
    {2, "file sorgente non trovato"},
    {3, "impossibile creare file di uscita"},
    {7, "nel file delle parole chiave"},
    {10, "previsto identificatore"},
    {11, "identificatore non dichiarato"},
    {12, "bug interno"},
    {13, "non piu' simboli TREMIC disponibili"},
    {14, "direttiva sconosciuta"},
    {15, "simbolo definito piu' volte"},
    {16, "previsto END"},
    {17, "costante stringa non terminata da virgolette"},
    {18, "previsto ="},
    {19, "prevista costante stringa"},
    {20, "costante troppo lunga (max 40 car.)"},
    {21, "non piu' simboli disponibili per variabili fast"},
    {22, "numero troppo grande per costante fast"},
    {23, "prevista costante"},
    {24, "tipo non ammesso"},
    {25, "previsto ENDIF"},
    {26, "#IF dentro blocco #IF/#ENDIF"},
    {27, "#INCLUDE annidiata"},
    {28, "file da includere non trovato"},
    {29, "#ENDINCLUDE senza #INCLUDE"},
    {30, "nome file errato"},
    {31, "espressione errata"},
    {32, "usare '_' davanti alle costanti numeriche di compilazione"},
    {33, "numero di linea oltre 32767"},
    {34, "linea sorgente troppo lunga (max 510 car.) - troncata"},
    {35, "costante stringa troppo lunga (max 117 car.) - troncata"},
    {36, "numero troppo lungo (max 31 cifre) - troncato"},
    {37, "linea tokenizzata troppo lunga - troncata"},
    {38, "tabella dei simboli piena (max 399 simboli)"},
    {39, "previsto identificatore"},
    {40, "errore di scrittura del file di uscita"},
};

// The line that asks for a key after a run with errors.
inline constexpr const char* kPrompt = "Errori - premere un tasto per proseguire\n";

// The text of error number n; a number without a pinned text is a fault of the test.
inline std::string message(int n) {
  for (const ExpectedMessage& m : kExpectedMessages)
    if (m.number == n) return m.text;
  throw std::out_of_range("no expected text for error " + std::to_string(n));
}

// The numbers of the errors whose texts, each followed by an empty line,
// appear in the screen or listing text, in the order they appear. Of two
// numbers with one text the later in the table is taken (39, not 10).
inline std::vector<int> error_numbers_in(const std::string& out) {
  std::vector<std::pair<std::size_t, int>> found;
  const std::size_t count = std::size(kExpectedMessages);
  for (std::size_t i = 0; i < count; ++i) {
    const ExpectedMessage& m = kExpectedMessages[i];
    const bool taken_later = std::any_of(kExpectedMessages + i + 1, kExpectedMessages + count,
                                         [&m](const ExpectedMessage& other) {
                                           return std::string_view(other.text) == m.text;
                                         });
    if (taken_later) continue;
    const std::string text = std::string(m.text) + "\n\n";
    for (auto pos = out.find(text); pos != std::string::npos; pos = out.find(text, pos + 1))
      found.emplace_back(pos, m.number);
  }
  std::sort(found.begin(), found.end());
  std::vector<int> numbers;
  for (const auto& f : found) numbers.push_back(f.second);
  return numbers;
}

}  // namespace kaldo_test
