#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file an existing name stands for, through any symbolic links: it is
// that file which gets the new text.
std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// What a file made by open(2) with mode 0666 gets under the umask.
mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The old file's owner and group for the new one, where they may be given:
// only root gives a file away, so others' files keep what they have.
void keep_owner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  errno = 0;  // the text is written all the same
}

// Writes the text to a temporary file beside target and renames it over
// target once it is whole and on the disk; on any failure the temporary
// file goes and target stays as it was.
bool replace_file(const std::string& target, std::string_view text, const struct stat* old, std::string& reason) {
  std::string temp = folder_of(target) + "/." + target.substr(target.rfind('/') + 1) + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = std::string("no temporary file in its folder: ") + std::strerror(errno);
    return false;
  }
  if (old) keep_owner(fd, *old);
  bool ok = ::fchmod(fd, old ? old->st_mode & 07777 : new_file_mode()) == 0 && write_all(fd, text) &&
            ::fsync(fd) == 0;
  int failure = errno;
  if (::close(fd) != 0 && ok) ok = false, failure = errno;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, failure = errno;
  if (ok) return true;
  ::unlink(temp.c_str());
  reason = std::strerror(failure);
  return false;
}

// Standard output or error when the file is the one they write to (as
// /dev/stdout names it when standard output goes to a file), or -1: such a
// file is written through the stream, where it stands, not replaced.
int standard_stream_of(const struct stat& file) {
  for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat info;
    if (::fstat(stream, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == file.st_dev &&
        info.st_ino == file.st_ino)
      return stream;
  }
  return -1;
}

// Writes the text to an open FIFO or device, waiting for its reader as a
// pipe's writer does; own: the descriptor is closed after.
bool write_through(int fd, std::string_view text, bool own, std::string& reason) {
  int flags = ::fcntl(fd, F_GETFL);
  bool ok = flags >= 0 && (!(flags & O_NONBLOCK) || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) &&
            write_all(fd, text);
  int failure = errno;
  if (own && ::close(fd) != 0 && ok) ok = false, failure = errno;
  if (!ok) reason = std::strerror(failure);
  return ok;
}

}  // namespace

bool write_output(const std::string& path, std::string_view text, std::string& reason) {
  // Without O_NONBLOCK, opening a FIFO that nobody reads would wait for a reader.
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return replace_file(path, text, nullptr, reason);
    reason = errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno);
    return false;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (int stream = standard_stream_of(info); stream >= 0) {
    ::close(fd);
    return write_through(stream, text, false, reason);
  }
  if (S_ISREG(info.st_mode)) {
    ::close(fd);
    return replace_file(real_path(path), text, &info, reason);
  }
  return write_through(fd, text, true, reason);
}
