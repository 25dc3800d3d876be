/*
 * Collects messages character by character and writes each one out as a line. With no put area
 * set, each character reaches overflow, which keeps it in line_ until a newline makes emit write
 * the whole line. A flush in mid-line writes nothing.
 */
#include "platform/problem_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

ProblemLines::int_type ProblemLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (traits_type::to_char_type(c) == '\n')
    emit();
  else
    line_ += traits_type::to_char_type(c);
  return c;
}

int ProblemLines::sync() { return 0; }

void ProblemLines::emit() {
  write_all(fd_, shares_screen_ ? "\n" + line_ : line_ + "\n");
  line_.clear();
}

bool same_file(int fd_a, int fd_b) {
  struct stat a{}, b{};
  if (fstat(fd_a, &a) != 0 || fstat(fd_b, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

ProblemStream::ProblemStream()
    : ProblemStream(STDERR_FILENO, same_file(STDOUT_FILENO, STDERR_FILENO)) {}

ProblemStream::ProblemStream(int fd, bool shares_screen)
    : std::ostream(nullptr), lines_(fd, shares_screen) {
  // The base is built before lines_, so it starts with a null buffer and badbit set; rdbuf
  // attaches lines_ and clears that state.
  rdbuf(&lines_);
}
