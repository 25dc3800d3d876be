// Readable names for the cases of parameterised tests, for test lists and
// failures: a case's own name, or its text spelled as an identifier.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace kaldo_test {

// The name member of a case.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A text as a test name: letters, digits and '_' stay, a blank becomes '_',
// every other character a word ("_2 + _3" gives "_2_Plus__3"); a closing
// newline is left out.
inline std::string spelled(std::string_view text) {
  if (text.size() > 1 && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return "Empty";
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x80 && std::isalnum(u)) || c == '_') {
      out += c;
      continue;
    }
    switch (c) {
      case ' ': out += '_'; break;
      case '\n': out += "Lf"; break;
      case '\r': out += "Cr"; break;
      case '\t': out += "Tab"; break;
      case '+': out += "Plus"; break;
      case '-': out += "Minus"; break;
      case '*': out += "Times"; break;
      case '/': out += "Slash"; break;
      case '!': out += "Bang"; break;
      case '&': out += "Amp"; break;
      case '|': out += "Bar"; break;
      case '(': out += "Open"; break;
      case ')': out += "Close"; break;
      case '=': out += "Eq"; break;
      case '<': out += "Lt"; break;
      case '>': out += "Gt"; break;
      case ',': out += "Comma"; break;
      case ';': out += "Semi"; break;
      case ':': out += "Colon"; break;
      case '"': out += "Quote"; break;
      case '\'': out += "Apos"; break;
      case '#': out += "Hash"; break;
      case '$': out += "Dollar"; break;
      case '.': out += "Dot"; break;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "X%02X", u);
        out += hex;
      }
    }
  }
  return out;
}

}  // namespace kaldo_test
