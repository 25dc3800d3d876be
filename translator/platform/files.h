// Stand-ins for the DOS file services the translator relies on.
//
// Names are looked up as DOS does: the exact name first, then, when no such
// file exists, the entry of the same folder whose name matches ignoring ASCII
// case. Text-mode reading turns CR LF into LF (a lone CR stays) and ends the
// file at a byte 0x1A; text-mode writing turns every LF into CR LF. Binary
// streams pass every byte through unchanged.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "line_blocks.h"
#include "short_copy.h"

// Finds the file that a DOS-style name stands for: `name` itself when it
// exists, else the unique case-insensitive match in its folder, else `name`.
std::string dos_resolve(const std::string& name);

// True when a directory entry of that name exists (any kind of file).
bool path_exists(const std::string& path);

// path_exists(dos_resolve(name)), with one look-up when the name exists.
bool dos_path_exists(const std::string& name);

// The folder of the running program, ending in '/'; empty when unknown.
std::string executable_dir();

// Bytes in one allocation that is not cleared first: a file is read over
// it at once, so clearing it would only cost time. The allocation holds
// kSlack bytes more than the size, so that a copy in blocks may read past
// the last byte.
class ByteBuffer {
 public:
  static constexpr std::size_t kSlack = 32;
  ByteBuffer() = default;
  ~ByteBuffer() { release(); }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  unsigned char* data() { return bytes_; }
  const unsigned char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  unsigned char operator[](std::size_t i) const { return bytes_[i]; }
  // New bytes past the old size hold whatever the allocation held.
  void resize(std::size_t n);
  void assign(const char* bytes, std::size_t n);
  void clear() { size_ = 0; }

 private:
  static unsigned char* allocate(std::size_t n, bool* mapped);
  void release();
  unsigned char* bytes_ = nullptr;
  bool mapped_ = false;  // pages of their own, given back with munmap
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A file opened for reading in text mode. The whole file is read at open, so
// a folder or an unreadable file fails to open instead of failing later.
// Only regular files are read: a FIFO, a device or a folder is refused at
// once, so that opening an input never waits for a writer.
class InStream {
 public:
  // Null when the file cannot be opened; then *why (when given) says why.
  static std::unique_ptr<InStream> open(const std::string& name, std::string* why = nullptr);
  static std::unique_ptr<InStream> from_bytes(std::string bytes);  // for tests

  // Reads characters up to and including the next LF, at most size - 1 of
  // them, into buf with a terminating NUL (as fgets). Returns the number of
  // characters stored; 0 at the end of the input.
  std::size_t gets(char* buf, std::size_t size);
  // The rest of the current line, its LF included (none at the end of the
  // input); empty at the end of the input. ByteBuffer::kSlack bytes past
  // it may be read.
  std::string_view read_line();
  // Takes the next line as read_line does when it has at most `most`
  // characters, its LF included, copying it to `to` while looking for its
  // end. `to` receives whole blocks: it must have room for `most` rounded
  // up to kLineBlock. Returns the line's length; 0 (nothing taken) at the
  // end of the input or when the line is longer.
  std::size_t take_line_into(char* to, std::size_t most);
  int getc() { return pos_ < data_.size() ? data_[pos_++] : EOF; }  // or EOF
  int peek() const { return pos_ < data_.size() ? data_[pos_] : EOF; }  // getc, then ungetc
  // As peek, with LF for the end of the input.
  unsigned char peek_or_lf() const { return data_.data()[pos_]; }
  // Lines returned by read_line since the start of the file.
  std::size_t lines_read() const { return lines_; }
  void ungetc(int c);  // pushes back the character just read
  void rewind();
  bool close();  // false when closing failed

 private:
  InStream() = default;  // made by open or from_bytes only
  void mark_end();
  ByteBuffer data_;  // already translated from text mode; an LF stands past its end
  std::size_t pos_ = 0;
  std::size_t lines_ = 0;
};

inline std::size_t InStream::take_line_into(char* to, std::size_t most) {
  std::size_t left = data_.size() - pos_;
  if (left == 0 || most == 0) return 0;
  const unsigned char* from = data_.data() + pos_;
  std::size_t at = 0;
  uint32_t bits;
  while ((bits = copy_block_lf_bits(to + at, from + at)) == 0) {  // the LF past the end stops it
    at += kLineBlock;
    if (at >= most) return 0;
  }
  std::size_t n = at + static_cast<std::size_t>(__builtin_ctz(bits)) + 1;
  if (n > left) n = left;  // the last line, without LF
  if (n > most) return 0;
  pos_ += n;
  ++lines_;
  return n;
}

// A file opened for writing, in text or binary mode. An existing file of
// the name is replaced by a new, empty one (removed and created again, never
// truncated in place). What is written is kept in memory and reaches the
// file in large blocks, the rest at close; every write and the close are
// checked, and the first failure is kept for close() to report.
//
// From its creation until keep_outputs() its file is on the list of the
// run's outputs, closed or not: a run ended by SIGINT, SIGTERM or SIGHUP
// removes them all (see remove_outputs_on_interrupt), so that no file of an
// unfinished run is left to pass for whole.
class OutStream {
 public:
  // Null when the file cannot be created; then *why (when given) says why.
  static std::unique_ptr<OutStream> create(const std::string& name, bool text_mode,
                                           std::string* why = nullptr);
  // One that writes nothing and names no file: the outputs of a run in
  // memory. It is on no list.
  static std::unique_ptr<OutStream> dropping(bool text_mode);
  ~OutStream();  // closes, dropping any failure
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;

  void write(const void* bytes, std::size_t n) {
    if (fd_ < 0) return;
    if (text_) return write_text(static_cast<const char*>(bytes), n);
    put(static_cast<const char*>(bytes), n);
  }
  // As write, for a text that mostly ends in its only LF (a line): where
  // it does, and the buffer has room, the text before the LF is copied in
  // blocks while that is checked, and CR LF follows it.
  void write_line(const char* bytes, std::size_t n);
  void puts(const char* s);
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Writes what is left and closes the file; false when a write or the close
  // failed (or failed earlier), with the reason in *why when given.
  bool close(std::string* why = nullptr);

  // The buffer: written out each time it fills. Small enough for the heap
  // to hand out again without a system call, large enough that a write
  // costs little beside the copying of its bytes.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;

 private:
  OutStream(int fd, bool text_mode) : fd_(fd), text_(text_mode) {}
  void put(const char* bytes, std::size_t n);
  void put_in_parts(const char* bytes, std::size_t n);
  void write_text(const char* bytes, std::size_t n);
  void write_text_in_parts(const char* bytes, std::size_t n);
  void put_text(const char* bytes, std::size_t n);
  char* put_text_end(char* out, const unsigned char* from, std::size_t n, std::size_t rest,
                     std::size_t plain);
  void flush();
  int fd_;
  bool text_;
  int failure_ = 0;  // errno of the first failed write, 0 when none
  std::unique_ptr<char[]> buffer_;  // what is not written yet: used_ bytes
  std::size_t used_ = 0;
};

// Appends to the buffer, writing it out each time it fills. The buffer is
// taken at the first byte and its pages only as they are filled, so an
// output costs no copying as it grows.
inline void OutStream::put(const char* p, std::size_t n) {
  if (buffer_ && n <= kBufferSize - used_) {  // the usual case: it fits
    char* to = buffer_.get() + used_;
    if (n <= kShortCopy) {
      copy_short(to, p, n);
    } else if (n <= 2 * kShortCopy) {  // two blocks that overlap
      std::memcpy(to, p, kShortCopy);
      std::memcpy(to + n - kShortCopy, p + n - kShortCopy, kShortCopy);
    } else {
      std::memcpy(to, p, n);
    }
    used_ += n;
    return;
  }
  put_in_parts(p, n);
}

inline void OutStream::write_line(const char* p, std::size_t n) {
  std::size_t body = n - 1;  // before the LF
  if (text_ && fd_ >= 0 && buffer_ && n > kLineBlock && n < kBufferSize - used_ && p[body] == '\n') {
    char* to = buffer_.get() + used_;
    if (copy_lf_free(to, reinterpret_cast<const unsigned char*>(p), body)) {
      to[body] = '\r';
      to[n] = '\n';
      used_ += n + 1;
      return;
    }
  }
  write(p, n);  // what was copied is written over
}

// Installs the handlers that remove the run's outputs when SIGINT, SIGTERM
// or SIGHUP ends the program (an output that its folder will not let go is
// emptied); the signal then ends it as it would have (exit status 128 + the
// signal, as a shell sees it).
void remove_outputs_on_interrupt();

// The run is complete: its outputs, written and closed, are taken off the
// list, and an interrupt from now on leaves them.
void keep_outputs();

// Ignores SIGXFSZ, so that a write past the file size limit (ulimit -f)
// fails with EFBIG and is reported as any failed write, instead of ending
// the program without a word.
void ignore_file_size_signal();

// Tests only: the function every block write of an OutStream goes through
// (::write by default), so that a full disk can be imitated.
using WriteFunction = ssize_t (*)(int fd, const void* bytes, std::size_t n);
void set_output_write_function(WriteFunction write_fn);
