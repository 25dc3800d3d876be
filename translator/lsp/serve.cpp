/*
 * Pumps bytes from a descriptor into the server with a blocking read, after a poll that never
 * waits.
 */
#include "serve.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lsp {

namespace {

bool input_waiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace

void write_message(int fd, const json& message) {
  std::string bytes = frame(serialize(message));
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int serve(int fd, Server& server) {
  char buffer[kReadBytes];
  while (!server.exit_code()) {
    if (!input_waiting(fd)) server.idle();
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is the end of the input, and errors other than EINTR end the loop in the same
    // way. end_of_input sets the exit code read below.
    if (n <= 0) {
      server.end_of_input();
      break;
    }
    server.receive(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return *server.exit_code();
}

}  // namespace lsp
