// A NUL-terminated text field of fixed capacity N: it holds at most N - 1
// characters. Every write is cut at the capacity, so no caller can write
// past the field; the callers that must report a cut check the result.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/short_copy.h"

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

  // As assign, for a short text (n < kWindow, n <= max_len) whose source
  // may be read kWindow bytes far: one fixed-size copy, no loop or call.
  // A narrower window W may be asked for a text shorter than W.
  static constexpr std::size_t kWindow = 32;
  template <std::size_t W = kWindow>
  void assign_window(const char* s, std::size_t n) {
    static_assert(N >= W);
    std::memcpy(buf_, s, W);
    len_ = n;
    buf_[len_] = '\0';
  }

  // Replaces the text with that of a character array ending in its only
  // NUL (a literal), in one copy of fixed size: one word for a short one.
  template <std::size_t M>
  void assign_literal(const char (&s)[M]) {
    static_assert(M <= N);
    if constexpr (M <= 8 && N >= 8 && std::endian::native == std::endian::little) {
      uint64_t word = 0;
      for (std::size_t i = 0; i + 1 < M; ++i) word |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
      std::memcpy(buf_, &word, 8);
    } else {
      std::memcpy(buf_, s, M);
    }
    len_ = M - 1;
  }

  // Replaces the text with the one character c.
  void assign_char(char c) {
    static_assert(N >= 2);
    buf_[0] = c;
    buf_[1] = '\0';
    len_ = 1;
  }

  // As append, for a source that may be read kBlock - 1 bytes past its
  // end: copies in blocks of fixed size while the field has room for them.
  static constexpr std::size_t kBlock = 16;
  bool append_blocks(std::string_view s) {
    std::size_t n = s.size();
    if (n > max_len - len_ || n + kBlock > N - len_) return append(s);
    for (std::size_t i = 0; i < n; i += kBlock) std::memcpy(buf_ + len_ + i, s.data() + i, kBlock);
    len_ += n;
    buf_[len_] = '\0';
    return true;
  }

  // Replaces the text with the first n bytes that fill(field) writes at
  // the start of the field, n being what it returns (cut at the capacity).
  // It may write all N bytes of the field.
  template <class Fill>
  void fill_with(Fill fill) {
    std::size_t n = fill(buf_);
    len_ = n < max_len ? n : max_len;
    buf_[len_] = '\0';
  }

  // Appends the n bytes that fill(end, space) writes at the end of the
  // text, n being what it returns (cut at the capacity). fill may write the
  // space bytes from the end to the end of the field, the terminator's
  // place included.
  template <class Fill>
  void append_filled(Fill fill) {
    std::size_t n = fill(buf_ + len_, N - len_);
    std::size_t room = max_len - len_;
    len_ += n < room ? n : room;
    buf_[len_] = '\0';
  }

  // As append, for a text of at most kShortCopy characters that the caller
  // knows to fit.
  void append_fitting(std::string_view s) {
    copy_short(buf_ + len_, s.data(), s.size());
    len_ += s.size();
    buf_[len_] = '\0';
  }

  // As append_fitting, for a few characters: a plain loop, no call.
  void append_few(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) buf_[len_ + i] = s[i];
    len_ += n;
    buf_[len_] = '\0';
  }

  // Appends as much of s as fits; returns false when it had to be cut.
  bool append(std::string_view s) {
    std::size_t room = max_len - len_;
    std::size_t n = s.size() < room ? s.size() : room;
    if (n <= kShortCopy)
      copy_short(buf_ + len_, s.data(), n);  // nothing is read when n is 0: an empty view may hold no pointer
    else
      std::memcpy(buf_ + len_, s.data(), n);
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

  // Sets every byte past the text to NUL, so that a scan reading the whole
  // field a block at a time reads only defined bytes.
  void clear_past_end() { std::memset(buf_ + len_, 0, N - len_); }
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
