#include "platform/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

TraceFile::~TraceFile() { close(fd_); }

std::unique_ptr<TraceFile> TraceFile::open(const std::string& path, std::ostream& errors) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    errors << "linktest: trace " << path << ": " << std::strerror(errno) << '\n';
    return nullptr;
  }
  return std::unique_ptr<TraceFile>(new TraceFile(fd));
}

// One write per line: the line lands whole even if the program is killed.
void TraceFile::write_line(std::string_view line) {
  std::string record(line);
  record += '\n';
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = write(fd_, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::unique_ptr<TraceFile> open_trace_from_env(const char* variable, std::ostream& errors) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return nullptr;
  return TraceFile::open(path, errors);
}
