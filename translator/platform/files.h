// Stand-ins for the DOS file services the translator relies on.
//
// Names are looked up as DOS does: the exact name first, then, when no such
// file exists, the entry of the same folder whose name matches ignoring ASCII
// case. Text-mode reading turns CR LF into LF (a lone CR stays) and ends the
// file at a byte 0x1A; text-mode writing turns every LF into CR LF. Binary
// streams pass every byte through unchanged.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Finds the file that a DOS-style name stands for: `name` itself when it
// exists, else the unique case-insensitive match in its folder, else `name`.
std::string dos_resolve(const std::string& name);

// A file opened for reading in text mode. The whole file is read at open, so
// a folder or an unreadable file fails to open instead of failing later.
class InStream {
 public:
  static std::unique_ptr<InStream> open(const std::string& name);
  static std::unique_ptr<InStream> from_bytes(std::string bytes);  // for tests

  // Reads characters up to and including the next LF, at most size - 1 of
  // them, into buf with a terminating NUL (as fgets). Returns the number of
  // characters stored; 0 at the end of the input.
  std::size_t gets(char* buf, std::size_t size);
  // The rest of the current line, its LF included (none at the end of the
  // input); empty at the end of the input.
  std::string_view read_line();
  int getc() { return pos_ < data_.size() ? data_[pos_++] : EOF; }  // or EOF
  // Lines returned by read_line since the start of the file.
  std::size_t lines_read() const { return lines_; }
  void ungetc(int c);  // pushes back the character just read
  void rewind();
  bool close();  // false when closing failed

 private:
  std::vector<unsigned char> data_;  // already translated from text mode
  std::size_t pos_ = 0;
  std::size_t lines_ = 0;
};

// A file opened for writing (created or emptied), in text or binary mode.
class OutStream {
 public:
  static std::unique_ptr<OutStream> create(const std::string& name, bool text_mode);
  ~OutStream();
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;

  void write(const void* bytes, std::size_t n);
  void puts(const char* s);
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  bool close();

 private:
  OutStream(std::FILE* f, bool text_mode) : f_(f), text_(text_mode) {}
  std::FILE* f_;
  bool text_;
};
