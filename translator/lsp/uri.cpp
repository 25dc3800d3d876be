/*
 * Turns file URIs into paths and back, byte by byte. Decoding strips the scheme and host, cuts off
 * query and fragment, then undoes the escapes, giving up at the first bad one. Encoding accepts
 * any bytes and has no failure result.
 */
#include "uri.h"

#include <cctype>

namespace lsp {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Only s is folded, so prefix must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string> path_from_uri(std::string_view uri) {
  if (!starts_with_nocase(uri, "file://")) return std::nullopt;
  uri.remove_prefix(7);
  // Leaves the slash after the host, which the next check requires.
  if (starts_with_nocase(uri, "localhost/")) uri.remove_prefix(9);
  if (uri.empty() || uri.front() != '/') return std::nullopt;
  // Cut before decoding, so an escaped %3F or %23 stays in the path.
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    // An escape cut short gives -1 here, and then its second digit is never read.
    int high = i + 2 < uri.size() ? hex_value(uri[i + 1]) : -1;
    int low = high < 0 ? -1 : hex_value(uri[i + 2]);
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;  // no NUL in a path
    path += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return path;
}

std::string uri_from_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if (unreserved(c) || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 15];
    }
  }
  return uri;
}

}  // namespace lsp
