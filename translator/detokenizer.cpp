/*
 * Turns a tokenized line back into readable text in one walk from left to right. At each position
 * the first test that fits decides what is written and how many bytes are passed over, so the
 * order of the tests settles codes that could be read in two ways. Keywords come from the caller's
 * table, operators from a fixed list, and a byte that nothing matches goes out unchanged.
 */
#include "detokenizer.h"

#include <cstdint>

namespace {

struct FixedCode {
  uint8_t code;
  const char* text;
};

// The operator bytes of the line compiler; &H is the pair 0xD7 0xCE.
constexpr FixedCode kOperators[] = {
    {0xE0, "("}, {0xE2, "*"}, {0xE3, "+"},  {0xE5, "-"},  {0xE7, "/"},  {0xEF, ">="},
    {0xF0, "<="}, {0xF1, "<>"}, {0xF4, "<"}, {0xF5, "="}, {0xF6, ">"},
};
constexpr uint8_t kHexPrefix[2] = {0xD7, 0xCE};
constexpr uint8_t kQuote = 0x22;
constexpr uint8_t kNumber = 0x5F;

uint8_t at(std::string_view s, std::size_t i) { return static_cast<uint8_t>(s[i]); }
uint8_t low(int16_t v) { return static_cast<uint8_t>(v & 0xFF); }

std::string keyword_text(const tab1& entry) {
  std::string text = " ";
  for (char c : entry.id.view()) text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text + " ";
}

// The first keyword whose code (of one or two bytes) starts the bytes at i.
const tab1* match_keyword(const std::array<tab1, kKeywordTableSize>& rw_tab, std::string_view s,
                          std::size_t i, bool two_byte) {
  // Entry 0 is passed over, and the first entry with an empty name ends the search.
  for (std::size_t k = 1; k < rw_tab.size() && !rw_tab[k].id.empty(); ++k) {
    const tab1& e = rw_tab[k];
    if ((e.bytes == 2) != two_byte || low(e.cod1) != at(s, i)) continue;
    if (!two_byte || (i + 1 < s.size() && low(e.cod2) == at(s, i + 1))) return &e;
  }
  return nullptr;
}

}  // namespace

std::string detokenize(const std::array<tab1, kKeywordTableSize>& rw_tab, std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    uint8_t b = at(s, i);
    if (b == kQuote) {
      // A quoted text is copied whole, so bytes inside it are never taken for codes. Without a
      // closing quote it runs to the end of the line.
      std::size_t close = s.find(static_cast<char>(kQuote), i + 1);
      std::size_t end = close == std::string_view::npos ? s.size() : close + 1;
      out += s.substr(i, end - i);
      i = end;
      continue;
    }
    if (b == kNumber && i + 2 < s.size()) {
      // The low byte comes first: 5F 34 12 gives "_4660" (0x1234).
      out += "_" + std::to_string(at(s, i + 1) | at(s, i + 2) << 8);
      i += 3;
      continue;
    }
    // Pairs go before single bytes; otherwise a one-byte keyword equal to the first half would
    // split them.
    if (const tab1* k = match_keyword(rw_tab, s, i, true)) {
      out += keyword_text(*k);
      i += 2;
      continue;
    }
    if (b == kHexPrefix[0] && i + 1 < s.size() && at(s, i + 1) == kHexPrefix[1]) {
      out += "&H";
      i += 2;
      continue;
    }
    if (const tab1* k = match_keyword(rw_tab, s, i, false)) {
      out += keyword_text(*k);
      i += 1;
      continue;
    }
    const char* op = nullptr;
    for (const auto& o : kOperators)
      if (o.code == b) op = o.text;
    out += op ? std::string(op) : std::string(1, static_cast<char>(b));
    ++i;
  }
  return out;
}
