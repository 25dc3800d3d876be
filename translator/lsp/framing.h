// Content-Length framing of the protocol's messages, both ways.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lsp {

// The largest message body and header block taken; a larger one is a bad
// header. A body carries a whole document, escaped for JSON.
constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxHeaderBytes = 4096;

// One unit read from the stream: a message body, or a header block that
// could not be read, with the reason.
struct Frame {
  bool bad_header = false;
  std::string text;
};

// Splits bytes fed in pieces of any size into messages. Header lines end in
// CR LF (a bare LF is taken too); Content-Length is required, Content-Type
// and unknown headers are ignored. After a bad header block the reader skips
// to the next "Content-Length", so that one bad message costs only itself.
class MessageReader {
 public:
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message or bad header, or nothing until more is fed.
  std::optional<Frame> next();

 private:
  std::optional<Frame> read_header();
  bool skip_to_header();

  std::string buffer_;
  std::optional<std::size_t> body_size_;  // set while a body is awaited
  bool resyncing_ = false;
};

// A message body with its header, as written to the client.
std::string frame(std::string_view body);

}  // namespace lsp
