#include "files.h"
#include "format_text.h"
#include "short_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

// Turns raw file bytes, in place, into what a DOS text-mode read
// delivers: the file ends at a byte 0x1A, and CR LF becomes LF (a lone CR
// stays). The text only shrinks, so it is compacted where it lies.
void from_text_mode(ByteBuffer& bytes) {
  if (bytes.empty()) return;  // no pointer to search
  if (const void* eof = std::memchr(bytes.data(), 0x1A, bytes.size()))
    bytes.resize(static_cast<std::size_t>(static_cast<const unsigned char*>(eof) - bytes.data()));
  unsigned char* data = bytes.data();
  const std::size_t size = bytes.size();
  const void* first_cr = std::memchr(data, '\r', size);
  if (!first_cr) return;  // the usual case: nothing to translate
  std::size_t from = static_cast<std::size_t>(static_cast<const unsigned char*>(first_cr) - data);
  std::size_t to = from;
  while (from < size) {
    const void* cr = std::memchr(data + from, '\r', size - from);
    std::size_t plain_end = cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data) : size;
    std::memmove(data + to, data + from, plain_end - from);
    to += plain_end - from;
    if (!cr) break;
    bool before_lf = plain_end + 1 < size && data[plain_end + 1] == '\n';
    if (!before_lf) data[to++] = '\r';
    from = plain_end + 1;
  }
  bytes.resize(to);
}

void set_reason(std::string* why, const char* text) {
  if (why) *why = text;
}

// Reads the whole of a regular file into raw, in one read when the file
// does not grow meanwhile; false with the reason otherwise.
bool read_regular_file(const std::string& path, ByteBuffer& raw, std::string* why) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    set_reason(why, std::strerror(errno));
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) set_reason(why, std::strerror(errno));
  if (ok && S_ISDIR(st.st_mode)) {
    set_reason(why, std::strerror(EISDIR));
    ok = false;
  } else if (ok && !S_ISREG(st.st_mode)) {
    set_reason(why, "not a regular file");
    ok = false;
  }
  // One byte more than the size, so that the read that fills the file
  // also sees its end.
  std::size_t used = 0;
  if (ok) raw.resize(static_cast<std::size_t>(st.st_size) + 1);
  while (ok) {
    if (used == raw.size()) raw.resize(raw.size() * 2);  // the file grew
    ssize_t n = ::read(fd, raw.data() + used, raw.size() - used);
    if (n > 0) {
      used += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      set_reason(why, std::strerror(errno));
      ok = false;
    }
  }
  raw.resize(used);
  ::close(fd);
  return ok;
}

// ---- The outputs of the run, for removal on an interrupt ----------------
// Plain fixed storage: the signal handler reads it, so it may neither
// allocate nor lock.

constexpr int kOutputSlots = 16;
struct OutputSlot {
  volatile sig_atomic_t in_use = 0;
  char path[PATH_MAX] = {};
};
OutputSlot output_slots[kOutputSlots];

int enlist_output(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kOutputSlots; ++i) {
    if (output_slots[i].in_use) continue;
    std::memcpy(output_slots[i].path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the path before the flag
    output_slots[i].in_use = 1;
    return i;
  }
  return -1;
}

void strike_output(int slot) {
  if (slot >= 0) output_slots[slot].in_use = 0;
}

// Where the folder refuses the removal the file is emptied: an empty
// program file passes for no program.
void remove_outputs_and_reraise(int sig) {
  for (OutputSlot& slot : output_slots) {
    if (!slot.in_use || ::unlink(slot.path) == 0 || errno == ENOENT) continue;
    int fd = ::open(slot.path, O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

WriteFunction block_write = ::write;

// Removes an existing file so that the name can be created afresh. A file
// that may not be written stays (and its creation fails, as before); where
// only the folder refuses the removal the file is emptied in place. The
// name goes on the list of the run's outputs (*slot) only once it is to be
// replaced, so that an interrupt never removes a file that was refused.
int open_output(const std::string& path, int* slot, std::string* why) {
  struct stat st;
  bool existed = ::lstat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    set_reason(why, std::strerror(EISDIR));
    return -1;
  }
  if (existed && S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) != 0) {
    set_reason(why, std::strerror(errno));
    return -1;
  }
  *slot = enlist_output(path);
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
  if (existed && ::unlink(path.c_str()) != 0) {
    if (!S_ISREG(st.st_mode)) {
      set_reason(why, std::strerror(errno));
      strike_output(*slot);
      return -1;
    }
    flags |= O_TRUNC;
  } else {
    flags |= O_EXCL;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    set_reason(why, std::strerror(errno));
    strike_output(*slot);
  }
  return fd;
}

constexpr std::size_t kFlushAt = OutStream::kBufferSize;

}  // namespace

bool path_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool dos_path_exists(const std::string& name) {
  struct stat st;
  if (!name.empty() && ::stat(name.c_str(), &st) == 0) return true;  // then lstat succeeds too
  return path_exists(dos_resolve(name));
}

std::string dos_resolve(const std::string& name) {
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) == 0) return name;
  std::string::size_type slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return name;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, base.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return name;
  return slash == std::string::npos ? found : dir + found;
}

std::string executable_dir() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// A large buffer is mapped with its pages made at once, which costs the
// kernel less than a fault for each page as a read fills it.
constexpr std::size_t kMapFrom = std::size_t{1} << 17;

unsigned char* ByteBuffer::allocate(std::size_t n, bool* mapped) {
  *mapped = false;
  if (n >= kMapFrom) {
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) {
      *mapped = true;
      return static_cast<unsigned char*>(p);
    }
  }
  return new unsigned char[n];
}

void ByteBuffer::release() {
  if (mapped_)
    ::munmap(bytes_, capacity_ + kSlack);
  else
    delete[] bytes_;
  bytes_ = nullptr;
}

void ByteBuffer::resize(std::size_t n) {
  if (n > capacity_) {
    bool mapped = false;
    unsigned char* larger = allocate(n + kSlack, &mapped);
    // The bytes that a block copy or search may read past the end hold
    // something defined (memory checkers then see nothing undefined).
    std::size_t tail = n > kSlack ? n - kSlack : 0;
    std::memset(larger + tail, 0, n + kSlack - tail);
    if (size_ != 0) std::memcpy(larger, bytes_, size_);
    release();
    bytes_ = larger;
    mapped_ = mapped;
    capacity_ = n;
  }
  size_ = n;
}

void ByteBuffer::assign(const char* bytes, std::size_t n) {
  resize(n);
  if (n != 0) std::memcpy(bytes_, bytes, n);
}

std::unique_ptr<InStream> InStream::open(const std::string& name, std::string* why) {
  auto s = std::unique_ptr<InStream>(new InStream());
  // The exact name first; the folder is searched only when that fails.
  if (!read_regular_file(name, s->data_, why)) {
    std::string resolved = dos_resolve(name);
    if (resolved == name || !read_regular_file(resolved, s->data_, why)) return nullptr;
  }
  from_text_mode(s->data_);
  s->mark_end();
  return s;
}

std::unique_ptr<InStream> InStream::from_bytes(std::string bytes) {
  auto s = std::unique_ptr<InStream>(new InStream());
  s->data_.assign(bytes.data(), bytes.size());
  from_text_mode(s->data_);
  s->mark_end();
  return s;
}

// An LF in the slack past the last byte ends every search for a line's
// end and is what peek_or_lf gives there; an empty stream gets an
// allocation for it.
void InStream::mark_end() {
  if (!data_.data()) {
    data_.resize(1);
    data_.resize(0);
  }
  data_.data()[data_.size()] = '\n';
}

std::size_t InStream::gets(char* buf, std::size_t size) {
  if (size == 0) return 0;
  std::size_t most = std::min(data_.size() - pos_, size - 1);
  if (most == 0) {
    buf[0] = '\0';
    return 0;
  }
  const unsigned char* from = data_.data() + pos_;
  std::size_t lf = find_lf(from, most);
  std::size_t n = lf < most ? lf + 1 : most;
  std::memcpy(buf, from, n);
  buf[n] = '\0';
  pos_ += n;
  return n;
}

std::string_view InStream::read_line() {
  if (pos_ >= data_.size()) return {};
  const unsigned char* start = data_.data() + pos_;
  std::size_t left = data_.size() - pos_;
  std::size_t lf = find_lf(start, left);
  std::size_t n = lf < left ? lf + 1 : left;
  pos_ += n;
  ++lines_;
  return {reinterpret_cast<const char*>(start), n};
}

void InStream::ungetc(int c) {
  if (c != EOF && pos_ > 0) --pos_;
}

void InStream::rewind() {
  pos_ = 0;
  lines_ = 0;
}

bool InStream::close() {
  data_.clear();
  mark_end();
  pos_ = 0;
  lines_ = 0;
  return true;
}

std::unique_ptr<OutStream> OutStream::create(const std::string& name, bool text_mode,
                                             std::string* why) {
  int slot = -1;
  int fd = open_output(name, &slot, why);
  if (fd < 0) return nullptr;
  return std::unique_ptr<OutStream>(new OutStream(fd, text_mode));
}

std::unique_ptr<OutStream> OutStream::dropping(bool text_mode) {
  return std::unique_ptr<OutStream>(new OutStream(-1, text_mode));  // every write is dropped at fd_ < 0
}

OutStream::~OutStream() { close(); }

void OutStream::put_in_parts(const char* p, std::size_t n) {
  if (n == 0) return;
  if (!buffer_) buffer_.reset(new char[kFlushAt]);
  while (n > kFlushAt - used_) {
    std::size_t part = kFlushAt - used_;
    std::memcpy(buffer_.get() + used_, p, part);
    used_ += part;
    p += part;
    n -= part;
    flush();
  }
  std::memcpy(buffer_.get() + used_, p, n);
  used_ += n;
}

// Text mode where the buffer has room for twice the text and a block:
// the text is copied in blocks while its LFs are looked for, and each LF
// is written as CR LF. No byte past the text is read.
inline void OutStream::put_text(const char* p, std::size_t n) {
  const auto* from = reinterpret_cast<const unsigned char*>(p);
  char* out = buffer_.get() + used_;
  char* plain_from = out;  // the output from here on is the text as it is
  std::size_t at = 0;
  if (n >= kLineBlock) {
    const std::size_t last_block = n - kLineBlock;
    while (at <= last_block) {
      uint32_t bits = copy_block_lf_bits(out, from + at);
      if (__builtin_expect(bits != 0, 0)) {
        std::size_t lf = static_cast<std::size_t>(__builtin_ctz(bits));
        out += lf;
        *out++ = '\r';
        *out++ = '\n';
        at += lf + 1;
        plain_from = out;
        continue;
      }
      out += kLineBlock;
      at += kLineBlock;
    }
  }
  std::size_t rest = n - at;
  if (rest != 0) out = put_text_end(out, from, n, rest, static_cast<std::size_t>(out - plain_from));
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

// The last bytes of a text, fewer than a block, at out; returns the end
// of what is written. The usual end (no LF, or one LF as its last byte)
// is copied as the text's last block over the plain output before it.
inline char* OutStream::put_text_end(char* out, const unsigned char* from, std::size_t n,
                                     std::size_t rest, std::size_t plain) {
  std::size_t back = kLineBlock - rest;
  if (n >= kLineBlock && plain >= back) {
    uint32_t bits = copy_block_lf_bits(out - back, from + n - kLineBlock) >> back;
    if (bits == 0) return out + rest;
    if (bits == uint32_t{1} << (rest - 1)) {
      out[rest - 1] = '\r';
      out[rest] = '\n';
      return out + rest + 1;
    }
  }
  // Otherwise from a copy followed by NULs.
  unsigned char copy[2 * kLineBlock] = {};
  copy_short(reinterpret_cast<char*>(copy), reinterpret_cast<const char*>(from) + n - rest, rest);
  for (std::size_t i = 0; i < rest;) {
    uint32_t bits = copy_block_lf_bits(out, copy + i);
    if (bits == 0) return out + (rest - i);
    std::size_t lf = static_cast<std::size_t>(__builtin_ctz(bits));
    out += lf;
    *out++ = '\r';
    *out++ = '\n';
    i += lf + 1;
  }
  return out;
}

void OutStream::write_text(const char* p, std::size_t n) {
  std::size_t room = kFlushAt - used_;
  if (buffer_ && room >= kLineBlock && n <= (room - kLineBlock) / 2) return put_text(p, n);
  write_text_in_parts(p, n);
}

// Text mode piece by piece, where the buffer may fill on the way.
[[gnu::noinline]] void OutStream::write_text_in_parts(const char* p, std::size_t n) {
  const char* end = p + n;
  while (p < end) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!lf) return put(p, static_cast<std::size_t>(end - p));
    const char* at = static_cast<const char*>(lf);
    put(p, static_cast<std::size_t>(at - p));
    put("\r\n", 2);
    p = at + 1;
  }
}

void OutStream::puts(const char* s) { write(s, std::strlen(s)); }

void OutStream::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = format_text(fmt, ap);
  va_end(ap);
  write(text.data(), text.size());
}

// Writes what is pending. After a failure nothing more is written: the
// file is already incomplete, and the failure is reported at close.
void OutStream::flush() {
  std::size_t done = 0;
  while (failure_ == 0 && done < used_) {
    ssize_t n = block_write(fd_, buffer_.get() + done, used_ - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n == 0)
      failure_ = ENOSPC;
    else if (errno != EINTR)
      failure_ = errno;
  }
  used_ = 0;
}

bool OutStream::close(std::string* why) {
  if (fd_ < 0) return true;
  flush();
  if (::close(fd_) != 0 && failure_ == 0 && errno != EINTR) failure_ = errno;
  fd_ = -1;  // the file stays on the list of the run's outputs
  if (failure_ != 0) set_reason(why, std::strerror(failure_));
  return failure_ == 0;
}

void remove_outputs_on_interrupt() {
  struct sigaction act;
  std::memset(&act, 0, sizeof act);
  act.sa_handler = remove_outputs_and_reraise;
  sigemptyset(&act.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&act.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &act, nullptr);
  }
}

void keep_outputs() {
  for (int i = 0; i < kOutputSlots; ++i) strike_output(i);
}

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

void set_output_write_function(WriteFunction write_fn) { block_write = write_fn ? write_fn : ::write; }
