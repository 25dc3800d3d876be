#include "program_check.h"

#include <array>
#include <cstdio>

#include "kaldo_files.h"
#include "program_files.h"

namespace {

uint8_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<uint8_t>(bytes[i]); }

bool is_time_text(std::string_view t) { return time_text_seconds(t).has_value(); }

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
  out.trailer_at = at;
  std::size_t size = kTrailerBlock * kTrailerBlocks;
  if (bytes.size() - at < size) {
    out.faults.push_back({at, formatted("trailer cut short: %lu of %lu bytes", bytes.size() - at, size)});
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
                              formatted("trailer block %lu differs from the first", b + 1)});
        break;
      }
    }
  }
  if (bytes.size() > at + size)
    out.faults.push_back({at + size, formatted("%lu bytes after the trailer", bytes.size() - at - size)});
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
      out.faults.push_back({pos, formatted("record length %lu is under 4", len)});
      pos = resync_after_cr(bytes, pos + 1);
      continue;
    }
    // Kept as a record all the same: its CR shows whether the length is right.
    if (len > static_cast<std::size_t>(kMaxRecord)  // the length byte is read as signed
       ) out.faults.push_back({pos, formatted("record length %lu is over 127", len)});
    if (pos + len > bytes.size()) {
      out.faults.push_back({pos, formatted("record of %lu bytes runs past the end of the file (%lu bytes left)",
                                        len, bytes.size() - pos)});
      return out;
    }
    if (byte_at(bytes, pos + len - 1) != kCR)
      out.faults.push_back({pos + len - 1, "record does not end in CR"});
    uint16_t line = static_cast<uint16_t>(byte_at(bytes, pos + 1) | byte_at(bytes, pos + 2) << 8);
    // A further second-page directive starts the numbering at 18000 again.
    bool restart = first_line == kSecondPageLine && line == kSecondPageLine;
    if (line != expected && !restart)
      out.faults.push_back({pos + 1, formatted("line number %lu where %lu was due", line, expected)});
    expected = static_cast<uint16_t>(line + 10);
    out.records.push_back({pos, line, bytes.substr(pos + 3, len - 4)});
    pos += len;
  }
  out.faults.push_back({pos, "trailer missing"});
  return out;
}

namespace {

// The value of two or four digits at text[at], or -1.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The index of name in the list of three-letter names, or -1.
template <std::size_t N>
int name_index(std::string_view name, const std::array<const char*, N>& names) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return -1;
}

// A day count of the proleptic Gregorian calendar: consecutive days get
// consecutive numbers. Years are counted from March, 400 years early so
// that none is negative.
int64_t day_number(int year, int month, int day) {
  int64_t y = year + 400 - (month < 3 ? 1 : 0);
  int64_t month_from_march = (month + 9) % 12;
  return 365 * y + y / 4 - y / 100 + y / 400 + (153 * month_from_march + 2) / 5 + day - 1;
}

}  // namespace

std::optional<int64_t> time_text_seconds(std::string_view t) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Www Mmm dd hh:mm:ss yyyy
  if (t.size() != 24 || t[3] != ' ' || t[7] != ' ' || t[10] != ' ' || t[13] != ':' || t[16] != ':' ||
      t[19] != ' ')
    return std::nullopt;
  int month = name_index(t.substr(4, 3), kMonths) + 1;
  int day = digits(t, 8, 2), hour = digits(t, 11, 2), minute = digits(t, 14, 2);
  int second = digits(t, 17, 2), year = digits(t, 20, 4);
  if (name_index(t.substr(0, 3), kDays) < 0 || month < 1 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 || year < 0)
    return std::nullopt;
  return ((day_number(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
}
