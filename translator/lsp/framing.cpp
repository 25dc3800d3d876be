#include "framing.h"

#include <algorithm>
#include <cctype>

namespace lsp {

namespace {

constexpr std::string_view kLengthName = "Content-Length";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same_letter(char x, char y) {
  return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_letter);
}

// The body size a Content-Length value gives, or nothing when it is no
// decimal number within kMaxBodyBytes.
std::optional<std::size_t> body_size(std::string_view value) {
  if (value.empty() || value.size() > 9) return std::nullopt;
  std::size_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n > kMaxBodyBytes) return std::nullopt;
  return n;
}

// What is wrong with a header block's lines, or nothing; sets size.
std::optional<std::string> parse_header(std::string_view block, std::size_t& size) {
  bool have_length = false;
  while (!block.empty()) {
    std::size_t nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    block.remove_prefix(nl == std::string_view::npos ? block.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return "header line without ':'";
    if (!same_name(trim(line.substr(0, colon)), kLengthName)) continue;
    std::optional<std::size_t> n = body_size(trim(line.substr(colon + 1)));
    if (!n) return "Content-Length is no number up to " + std::to_string(kMaxBodyBytes);
    size = *n;
    have_length = true;
  }
  if (!have_length) return "no Content-Length header";
  return std::nullopt;
}

}  // namespace

std::optional<Frame> MessageReader::next() {
  if (resyncing_ && !skip_to_header()) return std::nullopt;
  if (!body_size_) return read_header();
  if (buffer_.size() < *body_size_) return std::nullopt;
  Frame f{false, buffer_.substr(0, *body_size_)};
  buffer_.erase(0, *body_size_);
  body_size_.reset();
  return f;
}

// Reads the header block at the start of the buffer, then the body it
// announces when that is there already.
std::optional<Frame> MessageReader::read_header() {
  // Blank lines between messages are passed over.
  buffer_.erase(0, std::min(buffer_.find_first_not_of("\r\n"), buffer_.size()));
  std::size_t pos = 0;  // start of the header line being looked at
  for (;;) {
    std::size_t nl = buffer_.find('\n', pos);
    if (nl == std::string::npos && buffer_.size() <= kMaxHeaderBytes) return std::nullopt;
    if (nl == std::string::npos || nl > kMaxHeaderBytes) {
      buffer_.erase(0, kMaxHeaderBytes);
      resyncing_ = true;
      return Frame{true, "header longer than " + std::to_string(kMaxHeaderBytes) + " bytes"};
    }
    if (nl == pos || (nl == pos + 1 && buffer_[pos] == '\r')) break;  // the blank line
    pos = nl + 1;
  }
  std::size_t size = 0;
  std::optional<std::string> fault = parse_header(std::string_view(buffer_).substr(0, pos), size);
  buffer_.erase(0, buffer_.find('\n', pos) + 1);
  if (fault) {
    resyncing_ = true;
    return Frame{true, *fault};
  }
  body_size_ = size;
  return next();
}

// Drops bytes up to the next "Content-Length" (in any case); false when
// none is there yet, keeping a tail that may be the start of one.
bool MessageReader::skip_to_header() {
  auto it =
      std::search(buffer_.begin(), buffer_.end(), kLengthName.begin(), kLengthName.end(), same_letter);
  if (it == buffer_.end()) {
    std::size_t keep = std::min(buffer_.size(), kLengthName.size() - 1);
    buffer_.erase(0, buffer_.size() - keep);
    return false;
  }
  buffer_.erase(buffer_.begin(), it);
  resyncing_ = false;
  return true;
}

std::string frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace lsp
