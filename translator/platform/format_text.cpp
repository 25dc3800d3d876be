/*
 * Runs vsnprintf twice, first on a copy of ap to measure, then into a string of that length.
 */
#include "format_text.h"

#include <cstdio>

std::string format_text(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int len = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (len <= 0) return {};
  std::string text(static_cast<std::size_t>(len), '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  return text;
}
