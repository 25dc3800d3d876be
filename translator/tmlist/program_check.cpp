#include "program_check.h"

#include <cstdio>

namespace {

constexpr uint16_t kSecondPageStart = 18000;

std::string format(const char* fmt, unsigned long a, unsigned long b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

uint8_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<uint8_t>(bytes[i]); }

bool is_time_text(std::string_view t) {
  // Www Mmm dd hh:mm:ss yyyy
  static const char shape[] = "Aaa Aaa 99 99:99:99 9999";
  if (t.size() != 24) return false;
  for (std::size_t i = 0; i < 24; ++i) {
    char s = shape[i], c = t[i];
    bool ok = s == '9' ? (c >= '0' && c <= '9')
              : s == 'A' ? (c >= 'A' && c <= 'Z')
              : s == 'a' ? (c >= 'a' && c <= 'z')
                         : c == s;
    if (!ok) return false;
  }
  return true;
}

// The first offset in the block where it differs from a trailer block, or npos.
std::size_t block_fault(std::string_view block) {
  if (byte_at(block, 0) != 0x01) return 0;
  for (std::size_t i = 1; i < kTimeTextAt; ++i)
    if (byte_at(block, i) != 0xFF) return i;
  if (!is_time_text(block.substr(kTimeTextAt, 24))) return kTimeTextAt;
  if (block[kTimeTextAt + 24] != '\n') return kTimeTextAt + 24;
  if (block[kTimeTextEnd] != '\0') return kTimeTextEnd;
  for (std::size_t i = kSecondFillAt; i < kSecondFillAt + 50; ++i)
    if (byte_at(block, i) != 0xFF) return i;
  return std::string_view::npos;
}

void check_trailer(std::string_view bytes, std::size_t at, ProgramContents& out) {
  std::size_t size = kTrailerBlock * kTrailerBlocks;
  if (bytes.size() - at < size) {
    out.faults.push_back({at, format("trailer cut short: %lu of %lu bytes", bytes.size() - at, size)});
    return;
  }
  std::string_view first = bytes.substr(at, kTrailerBlock);
  std::size_t bad = block_fault(first);
  if (bad != std::string_view::npos)
    out.faults.push_back({at + bad, "damaged trailer block"});
  else
    out.time_text = std::string(first.substr(kTimeTextAt, 24));
  for (std::size_t b = 1; b < kTrailerBlocks; ++b) {
    std::string_view copy = bytes.substr(at + b * kTrailerBlock, kTrailerBlock);
    for (std::size_t i = 0; i < kTrailerBlock; ++i) {
      if (copy[i] != first[i]) {
        out.faults.push_back({at + b * kTrailerBlock + i,
                              format("trailer block %lu differs from the first", b + 1)});
        break;
      }
    }
  }
  if (bytes.size() > at + size)
    out.faults.push_back({at + size, format("%lu bytes after the trailer", bytes.size() - at - size)});
}

// After a length that cannot be right, the next record is taken to begin
// after the next CR.
std::size_t resync_after_cr(std::string_view bytes, std::size_t from) {
  std::size_t cr = bytes.find(static_cast<char>(kCR), from);
  return cr == std::string_view::npos ? bytes.size() : cr + 1;
}

}  // namespace

ProgramContents read_program(std::string_view bytes, uint16_t first_line) {
  ProgramContents out;
  uint16_t expected = first_line;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t len = byte_at(bytes, pos);
    if (len == 0x01) {
      check_trailer(bytes, pos, out);
      return out;
    }
    if (len < 4) {
      out.faults.push_back({pos, format("record length %lu is under 4", len)});
      pos = resync_after_cr(bytes, pos + 1);
      continue;
    }
    if (pos + len > bytes.size()) {
      out.faults.push_back({pos, format("record of %lu bytes runs past the end of the file (%lu bytes left)",
                                        len, bytes.size() - pos)});
      return out;
    }
    if (byte_at(bytes, pos + len - 1) != kCR)
      out.faults.push_back({pos + len - 1, "record does not end in CR"});
    uint16_t line = static_cast<uint16_t>(byte_at(bytes, pos + 1) | byte_at(bytes, pos + 2) << 8);
    // A further second-page directive starts the numbering at 18000 again.
    bool restart = first_line == kSecondPageStart && line == kSecondPageStart;
    if (line != expected && !restart)
      out.faults.push_back({pos + 1, format("line number %lu where %lu was due", line, expected)});
    expected = static_cast<uint16_t>(line + 10);
    out.records.push_back({pos, line, bytes.substr(pos + 3, len - 4)});
    pos += len;
  }
  out.faults.push_back({pos, "trailer missing"});
  return out;
}
