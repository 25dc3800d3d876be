// What several of tmlist's readers know of the files kaldo writes, and the
// small text helpers they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "state.h"

constexpr uint16_t kSecondPageLine = 18000;         // the .TMX's first line
constexpr int kVariableNames = 260;                 // A0 .. Z9
constexpr int kMaxSymbols = kSymbolTableSize - 1;   // entry 0 unused
constexpr std::size_t kMaxValue = 40;               // a value text, quotes included
constexpr uint8_t kQuote = '"';

// A printf format with up to two numbers, as text.
inline std::string formatted(const char* fmt, unsigned long a, unsigned long b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

// ASCII letters in upper case; other bytes as they are.
inline std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}
