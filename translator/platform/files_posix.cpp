#include "files.h"
#include "format_text.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Turns raw file bytes into what a DOS text-mode read delivers: the file
// ends at a byte 0x1A, and CR LF becomes LF (a lone CR stays).
std::vector<unsigned char> from_text_mode(std::string_view raw) {
  raw = raw.substr(0, raw.find('\x1A'));
  std::vector<unsigned char> out;
  out.reserve(raw.size());
  while (!raw.empty()) {
    std::size_t cr = raw.find('\r');
    std::string_view plain = raw.substr(0, cr);
    out.insert(out.end(), plain.begin(), plain.end());
    if (cr == std::string_view::npos) break;
    bool before_lf = cr + 1 < raw.size() && raw[cr + 1] == '\n';
    if (!before_lf) out.push_back('\r');
    raw.remove_prefix(cr + 1);
  }
  return out;
}

}  // namespace

std::string dos_resolve(const std::string& name) {
  if (name.empty() || exists(name)) return name;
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

std::unique_ptr<InStream> InStream::open(const std::string& name) {
  std::FILE* f = std::fopen(dos_resolve(name).c_str(), "rb");
  if (!f) return nullptr;
  std::string raw;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) raw.append(chunk, n);
  bool failed = std::ferror(f) != 0;  // a folder opens, but cannot be read
  std::fclose(f);
  if (failed) return nullptr;
  return from_bytes(std::move(raw));
}

std::unique_ptr<InStream> InStream::from_bytes(std::string bytes) {
  auto s = std::unique_ptr<InStream>(new InStream());
  s->data_ = from_text_mode(bytes);
  return s;
}

std::size_t InStream::gets(char* buf, std::size_t size) {
  std::size_t n = 0;
  while (n + 1 < size && pos_ < data_.size()) {
    char c = static_cast<char>(data_[pos_++]);
    buf[n++] = c;
    if (c == '\n') break;
  }
  if (size > 0) buf[n] = '\0';
  return n;
}

std::string_view InStream::read_line() {
  if (pos_ >= data_.size()) return {};
  const unsigned char* start = data_.data() + pos_;
  std::size_t left = data_.size() - pos_;
  const void* lf = std::memchr(start, '\n', left);
  std::size_t n = lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - start) + 1 : left;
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
  pos_ = 0;
  lines_ = 0;
  return true;
}

std::unique_ptr<OutStream> OutStream::create(const std::string& name, bool text_mode) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return nullptr;
  return std::unique_ptr<OutStream>(new OutStream(f, text_mode));
}

OutStream::~OutStream() { close(); }

void OutStream::write(const void* bytes, std::size_t n) {
  if (!f_) return;
  if (!text_) {
    std::fwrite(bytes, 1, n, f_);
    return;
  }
  const char* p = static_cast<const char*>(bytes);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '\n') std::fputc('\r', f_);
    std::fputc(p[i], f_);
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

bool OutStream::close() {
  if (!f_) return true;
  bool ok = std::fclose(f_) == 0;
  f_ = nullptr;
  return ok;
}
