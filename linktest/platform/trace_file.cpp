/*
 * Appends trace lines to a file and gives up for good at the first write error. open hands out an
 * object only with a valid descriptor, which the destructor closes. write_line goes on after an
 * interrupted or partial write; once failed_ is set, later lines are dropped silently.
 */
#include "platform/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

TraceFile::~TraceFile() { close(fd_); }

std::unique_ptr<TraceFile> TraceFile::open(const std::string& path, std::ostream& errors) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while it has no reader. The
    // reason is fetched before any output, which may change errno.
    const char* why = errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno);
    errors << "linktest: trace " << path << ": " << why << "; no trace is written" << std::endl;
    return nullptr;
  }
  return std::unique_ptr<TraceFile>(new TraceFile(fd, path, errors));
}

// One write per line: the line lands whole even if the program is killed.
void TraceFile::write_line(std::string_view line) {
  if (failed_) return;
  std::string record(line);
  record += '\n';
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = write(fd_, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const char* why = n < 0 && errno == EAGAIN ? "its reader does not keep up" : std::strerror(errno);
      errors_ << "linktest: trace " << path_ << ": cannot write (" << why
              << "); the trace stops here" << std::endl;
      failed_ = true;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::unique_ptr<TraceFile> open_trace_from_env(const char* variable, std::ostream& errors) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return nullptr;
  return TraceFile::open(path, errors);
}
