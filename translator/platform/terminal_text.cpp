/*
 * Tests each byte by itself and appends it raw or as four characters.
 */
#include "terminal_text.h"

namespace {

bool is_shown_raw(unsigned char c) { return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n'; }

}  // namespace

void append_for_terminal(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if (is_shown_raw(u)) {
      out += c;
      continue;
    }
    // For 0x1B, kHex[1] and kHex[11] give \x1B; the array has no NUL.
    const char escaped[] = {'\\', 'x', kHex[u >> 4], kHex[u & 0x0F]};
    out.append(escaped, sizeof escaped);
  }
}
