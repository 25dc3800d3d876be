// The server on a pair of file descriptors: the client's bytes read from
// one, the server's messages written to the other.
#pragma once

#include "server.h"

namespace lsp {

// The most serve reads from its input at a time.
constexpr std::size_t kReadBytes = std::size_t{1} << 16;

// Writes one message, framed, to fd; a client that has gone is ignored.
void write_message(int fd, const json& message);

// Feeds the server what arrives on fd until it is to exit or the input
// ends, and returns its exit code. The analyses run only when no input is
// waiting, so that changes already sent are read before any is analysed.
int serve(int fd, Server& server);

}  // namespace lsp
