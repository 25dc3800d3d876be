// A NUL-terminated text field of fixed capacity N: it holds at most N - 1
// characters. Every write is cut at the capacity, so no caller can write
// past the field; the callers that must report a cut check the result.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

template <std::size_t N>
class Text {
  static_assert(N >= 1);

 public:
  static constexpr std::size_t capacity = N;
  static constexpr std::size_t max_len = N - 1;

  Text() { buf_[0] = '\0'; }
  Text(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  Text(const char* s) : Text(std::string_view(s)) {}  // NOLINT
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Text& operator=(const char* s) { return *this = std::string_view(s); }

  // Replaces the text; returns false when it had to be cut.
  bool assign(std::string_view s) {
    len_ = 0;
    buf_[0] = '\0';
    return append(s);
  }

  // Appends as much of s as fits; returns false when it had to be cut.
  bool append(std::string_view s) {
    std::size_t room = max_len - len_;
    std::size_t n = s.size() < room ? s.size() : room;
    if (n != 0) std::memcpy(buf_ + len_, s.data(), n);  // an empty view may hold no pointer
    len_ += n;
    buf_[len_] = '\0';
    return n == s.size();
  }

  // Appends one character; returns false (and changes nothing) when full.
  bool push_back(char c) {
    if (len_ >= max_len) return false;
    buf_[len_++] = c;
    buf_[len_] = '\0';
    return true;
  }

  // Shortens the text to at most n characters.
  void truncate(std::size_t n) {
    if (n < len_) {
      len_ = n;
      buf_[len_] = '\0';
    }
  }

  void clear() { truncate(0); }
  bool full() const { return len_ >= max_len; }
  bool empty() const { return len_ == 0; }
  std::size_t size() const { return len_; }
  const char* c_str() const { return buf_; }
  std::string_view view() const { return {buf_, len_}; }
  operator std::string_view() const { return view(); }  // NOLINT

  // Reading at size() gives the terminator; beyond it gives NUL too.
  char operator[](std::size_t i) const { return i < len_ ? buf_[i] : '\0'; }

  // Overwrites character i (i < size()); the terminator cannot be moved this way.
  void set(std::size_t i, char c) {
    if (i < len_) buf_[i] = c;
  }

  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  char buf_[N];
  std::size_t len_ = 0;
};
