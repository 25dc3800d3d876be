// The form that kaldo's output files keep whatever the source: records of
// 4 to 127 bytes ending in CR, numbered in steps of 10 from 10 (from 18000
// in the second file, where every PAGE starts again at 18000), the 390-byte
// trailer after them, and listing lines that end in CR LF. Each reader
// lists the faults it finds instead of failing, so that tests and fuzz
// targets alike can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kaldo_test {

inline constexpr uint16_t kFirstPageLine = 10;
inline constexpr uint16_t kSecondPageLine = 18000;

// The trailer after the records: three equal blocks.
inline constexpr std::size_t kTrailerBlock = 130;
inline constexpr std::size_t kTrailer = 3 * kTrailerBlock;

using Bytes = std::vector<unsigned char>;

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The record of one line: length, line number low byte first, tokens, CR.
inline Bytes record(uint16_t line, const Bytes& tokens) {
  Bytes r{static_cast<unsigned char>(tokens.size() + 4), static_cast<unsigned char>(line & 0xFF),
          static_cast<unsigned char>(line >> 8)};
  r.insert(r.end(), tokens.begin(), tokens.end());
  r.push_back('\r');
  return r;
}

struct ProgramFile {
  std::vector<std::vector<unsigned char>> records;
  bool trailer = false;
  std::vector<std::string> faults;
};

// Splits a program file into records and checks their form, their
// numbering and the trailer.
inline ProgramFile read_program(std::string_view bytes, uint16_t first_line) {
  ProgramFile f;
  auto fault = [&f](std::size_t at, const std::string& what) {
    f.faults.push_back("offset " + std::to_string(at) + ": " + what);
  };
  std::size_t pos = 0;
  uint16_t expected_line = first_line;
  while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) != 0x01) {
    const std::size_t length = static_cast<unsigned char>(bytes[pos]);
    if (length < 4 || length > 127 || pos + length > bytes.size()) {
      fault(pos, "record length " + std::to_string(length));
      return f;
    }
    std::vector<unsigned char> r(bytes.begin() + static_cast<long>(pos),
                                 bytes.begin() + static_cast<long>(pos + length));
    if (r.back() != '\r') fault(pos, "record does not end in CR");
    const uint16_t line = static_cast<uint16_t>(r[1] | (r[2] << 8));
    const bool page_again = first_line == kSecondPageLine && line == kSecondPageLine;
    if (line != expected_line && !page_again)
      fault(pos, "line " + std::to_string(line) + " where " + std::to_string(expected_line) + " is due");
    expected_line = static_cast<uint16_t>(line + 10);
    f.records.push_back(std::move(r));
    pos += length;
  }
  const std::string_view rest = bytes.substr(pos);
  if (rest.empty()) return f;
  f.trailer = true;
  if (rest.size() != kTrailer) {
    fault(pos, "trailer of " + std::to_string(rest.size()) + " bytes");
    return f;
  }
  for (std::size_t n = 1; n < 3; ++n)
    if (rest.substr(n * kTrailerBlock, kTrailerBlock) != rest.substr(0, kTrailerBlock))
      fault(pos + n * kTrailerBlock, "trailer blocks differ");
  if (rest.substr(0, 11) != "\x01" + std::string(10, '\xFF')) fault(pos, "trailer does not open with 01 and ten FF");
  if (rest.substr(35, 2) != std::string_view("\n\0", 2)) fault(pos + 35, "time text not closed by LF NUL");
  if (rest.substr(37, 50) != std::string(50, '\xFF')) fault(pos + 37, "trailer lacks its fifty FF");
  return f;
}

struct Listing {
  std::vector<std::string> record_lines;  // the lines that begin with a digit
  std::vector<std::string> faults;
};

// Checks that every line of a listing ends in CR LF and picks the lines of
// records: those that begin with a digit. A run
// ended early may leave its last line open: a comment line copied from a
// source whose last line has no line end.
inline Listing read_listing(std::string_view listing, bool ended_early = false) {
  Listing l;
  std::size_t pos = 0;
  while (pos < listing.size()) {
    std::size_t lf = listing.find('\n', pos);
    if (lf == std::string_view::npos) {
      if (!ended_early) l.faults.push_back("listing ends without its line end");
      lf = listing.size();
    } else if (lf == pos || listing[lf - 1] != '\r') {
      l.faults.push_back("bare LF at " + std::to_string(lf));
    }
    const bool closed = lf < listing.size();
    const std::string line(listing.substr(pos, lf - pos - (closed && lf > pos ? 1 : 0)));
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') l.record_lines.push_back(line);
    pos = lf + 1;
  }
  return l;
}

// The faults of form in the files of one run: both program files, the
// listing (when one was made) and the symbol report. A run that completes
// writes the trailers (the second only after a PAGE) and a symbol report;
// one that is ended early writes neither.
inline std::vector<std::string> output_faults(std::string_view first, std::string_view second,
                                              const std::string* listing, std::string_view symbols,
                                              bool completed, bool second_page) {
  std::vector<std::string> faults;
  auto take = [&faults](const char* file, const std::vector<std::string>& found) {
    for (const std::string& f : found) faults.push_back(std::string(file) + ": " + f);
  };
  const ProgramFile a = read_program(first, kFirstPageLine);
  const ProgramFile b = read_program(second, kSecondPageLine);
  take("first program file", a.faults);
  take("second program file", b.faults);
  if (a.trailer != completed) faults.push_back(completed ? "first file lacks its trailer" : "first file has a trailer");
  if (b.trailer != (completed && second_page))
    faults.push_back(b.trailer ? "second file has a trailer" : "second file lacks its trailer");
  if (listing) take("listing", read_listing(*listing, !completed).faults);
  if (symbols.empty() == completed)
    faults.push_back(completed ? "symbol report missing" : "symbol report after an early end");
  return faults;
}

}  // namespace kaldo_test
