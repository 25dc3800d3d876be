// Reading a tokenized program file back: its records and trailer, with
// every structural fault found on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_fault.h"

constexpr std::size_t kTrailerBlock = 130;
constexpr std::size_t kTrailerBlocks = 3;
constexpr std::size_t kTimeTextAt = 11;    // 24 characters and LF
constexpr std::size_t kTimeTextEnd = 36;   // the NUL after the LF
constexpr std::size_t kSecondFillAt = 37;  // fifty 0xFF bytes
constexpr uint8_t kCR = 0x0D;

struct ProgramRecord {
  std::size_t offset;
  uint16_t line;
  std::string_view tokens;  // the bytes between the line number and the CR
};

struct ProgramContents {
  std::vector<ProgramRecord> records;
  std::size_t trailer_at = std::string_view::npos;  // where the trailer begins
  std::string time_text;  // from the trailer, without its LF; empty without one
  std::vector<FileFault> faults;
};

// Checks and splits the bytes of a program file whose first record should
// carry first_line (10 for page 1, 18000 for page 2). The records point
// into bytes.
ProgramContents read_program(std::string_view bytes, uint16_t first_line);

// The date and time of a trailer's time text "Www Mmm dd hh:mm:ss yyyy" as
// a count of seconds, for comparing two texts (not a calendar time);
// nothing when the text is not of that form.
std::optional<int64_t> time_text_seconds(std::string_view text);
