/*
 * Opens the file, checks through the open descriptor that it is a regular file, and only then
 * reads it to the end. Asking the descriptor rather than the name again means that the file
 * checked is the file read.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool read_all(int fd, std::string& bytes) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      bytes.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

}  // namespace

InputState read_input(const std::string& name, std::string& bytes, std::string& reason) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one.
  Descriptor file{::open(dos_resolve(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) {
    // Only ENOENT counts as absent; reason is then left as it was.
    if (errno == ENOENT) return InputState::kAbsent;
    reason = std::strerror(errno);
    return InputState::kUnreadable;
  }
  struct stat info;
  if (::fstat(file.fd, &info) != 0) {
    reason = std::strerror(errno);
    return InputState::kUnreadable;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
    return InputState::kUnreadable;
  }
  // read_all appends, so old content must go first; after a failed read, bytes keeps the part
  // already read.
  bytes.clear();
  if (!read_all(file.fd, bytes)) {
    reason = std::strerror(errno);
    return InputState::kUnreadable;
  }
  return InputState::kRead;
}
