/*
 * Turns token bytes into listing text in one pass from left to right. At each position the first
 * form that fits wins: string, number, two-byte keyword, two-byte operator, one-byte keyword, then
 * single operator or plain byte. Each branch moves i past the bytes it used, so the loop ends for
 * every input.
 */
#include "detokenizer.h"

#include <cstdint>

#include "kaldo_files.h"
#include "operator_codes.h"

namespace {

constexpr uint8_t kNumber = 0x5F;

uint8_t at(std::string_view s, std::size_t i) { return static_cast<uint8_t>(s[i]); }
// The table holds codes as signed 16-bit values; only the low byte is compared, so -97 matches
// byte 0x9F.
uint8_t low(int16_t v) { return static_cast<uint8_t>(v & 0xFF); }

std::string keyword_text(const tab1& entry) {
  std::string text = " ";
  for (char c : entry.id.view()) text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text + " ";
}

// The first keyword whose code (of one or two bytes) starts the bytes at i.
const tab1* match_keyword(const std::array<tab1, kKeywordTableSize>& rw_tab, std::string_view s,
                          std::size_t i, bool two_byte) {
  // Entry 0 is skipped and the first empty id ends the search, so entries behind such a gap are
  // not found.
  for (std::size_t k = 1; k < rw_tab.size() && !rw_tab[k].id.empty(); ++k) {
    const tab1& e = rw_tab[k];
    if ((e.bytes == 2) != two_byte || low(e.cod1) != at(s, i)) continue;
    if (!two_byte || (i + 1 < s.size() && low(e.cod2) == at(s, i + 1))) return &e;
  }
  return nullptr;
}

// &H, the one operator of two code bytes, at i.
const OperatorCode* two_byte_operator(std::string_view s, std::size_t i) {
  for (const OperatorCode& op : kOperators)
    if (op.count == 2 && i + 1 < s.size() && at(s, i) == op.bytes[0] && at(s, i + 1) == op.bytes[1])
      return &op;
  return nullptr;
}

// The text of a byte that is no keyword: its operator, or the byte itself.
std::string one_byte_operator(uint8_t b) {
  for (const OperatorCode& op : kOperators)
    if (op.count == 1 && op.bytes[0] == b) return op.text;
  for (const CharacterCode& c : kCharacters)
    if (c.byte == b) return std::string(1, c.ch);
  return std::string(1, static_cast<char>(b));
}

}  // namespace

std::string detokenize(const std::array<tab1, kKeywordTableSize>& rw_tab, std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    uint8_t b = at(s, i);
    if (b == kQuote) {
      std::size_t close = s.find(static_cast<char>(kQuote), i + 1);
      // A string with no closing quote runs to the end of the input.
      std::size_t end = close == std::string_view::npos ? s.size() : close + 1;
      out += s.substr(i, end - i);
      i = end;
      continue;
    }
    // Low byte first: 5F 2A 01 gives _298 (42 + 256). With fewer than two bytes after it, 0x5F
    // goes through the lookups below like other bytes.
    if (b == kNumber && i + 2 < s.size()) {
      out += "_" + std::to_string(at(s, i + 1) | at(s, i + 2) << 8);
      i += 3;
      continue;
    }
    if (const tab1* k = match_keyword(rw_tab, s, i, true)) {
      out += keyword_text(*k);
      i += 2;
      continue;
    }
    if (const OperatorCode* op = two_byte_operator(s, i)) {
      out += op->text;
      i += 2;
      continue;
    }
    if (const tab1* k = match_keyword(rw_tab, s, i, false)) {
      out += keyword_text(*k);
      i += 1;
      continue;
    }
    out += one_byte_operator(b);
    ++i;
  }
  return out;
}
