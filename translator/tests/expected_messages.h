// The diagnostic texts by error number, written out here so that no test
// takes an expected message from the code under test.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kaldo_test {

struct ExpectedMessage {
  int number;
  const char* text;
};

// Every error that has a text; 4, 5, 6, 8 and 9 have none of their own.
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
    // The checks of our own.
    {4, "linea sorgente troppo lunga (max 510 car.) - troncata"},
    {5, "costante stringa troppo lunga (max 117 car.) - troncata"},
    {6, "numero troppo lungo (max 31 cifre) - troncato"},
    {8, "linea tokenizzata troppo lunga - troncata"},
    {9, "tabella dei simboli piena (max 399 simboli)"},
};

// The text of error number n; a number without a pinned text is a fault of the test.
inline std::string message(int n) {
  for (const ExpectedMessage& m : kExpectedMessages)
    if (m.number == n) return m.text;
  throw std::out_of_range("no expected text for error " + std::to_string(n));
}

// The numbers of the errors whose texts, each followed by an empty line,
// appear in the screen or listing text, in the order they appear.
inline std::vector<int> error_numbers_in(const std::string& out) {
  std::vector<std::pair<std::size_t, int>> found;
  for (const ExpectedMessage& m : kExpectedMessages) {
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
