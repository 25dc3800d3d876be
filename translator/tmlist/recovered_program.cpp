/*
 * Turns program files into segments of records, each marked with what keeps it from coming back,
 * and numbers the gaps around them. add_file runs for each file in page order, and index_gaps once
 * after the last; gap_line and find_gap then answer from those tables. Records point into the
 * ProgramContents that contents_ holds and into the caller's bytes and name.
 */
#include "recovered_program.h"

#include <cstdio>

#include "kaldo_files.h"
#include "program_files.h"

// A record comes back when kaldo can write it and number it where it
// stands: 10 more than the record before it, or (after a record left out)
// the number its place would have had.
void RecoveredProgram::add_file(const std::string& bytes, const std::string& name, uint16_t first_line,
                                std::vector<std::string>& problems) {
  // Held through a pointer because each Record keeps the address of a ProgramRecord inside;
  // growing contents_ moves the pointer, not the contents.
  contents_.push_back(std::make_unique<ProgramContents>(read_program(bytes, first_line)));
  const ProgramContents& p = *contents_.back();
  for (const FileFault& f : p.faults) problems.push_back(name + ": offset " + std::to_string(f.offset) + ": " + f.text);
  segments_.push_back({first_line, {}});
  int since_ok = 0;
  long last_ok = first_line - 10, previous = first_line - 10;
  for (const ProgramRecord& r : p.records) {
    // A further second-page directive starts the numbering at 18000 again.
    bool restart = first_line == kSecondPageLine && r.line == kSecondPageLine;
    // The file's own first record at 18000 is a restart too, but its segment is still empty, so no
    // second one is opened.
    if (restart && !segments_.back().records.empty()) segments_.push_back({first_line, {}});
    if (restart) last_ok = previous = first_line - 10, since_ok = 0;
    Record rec;
    rec.r = &r;
    rec.file = &name;
    std::size_t length = static_cast<uint8_t>(bytes[r.offset]);
    rec.raw = std::string_view(bytes).substr(r.offset, length);
    ++since_ok;
    long due = last_ok + 10L * since_ok;
    if (length > static_cast<std::size_t>(kMaxRecord))
      rec.fault = formatted("a record of %lu bytes, longer than kaldo writes (%lu)", length, kMaxRecord);
    else if (static_cast<uint8_t>(rec.raw.back()) != kCR)
      rec.fault = "the record does not end in CR";
    else if (r.line != previous + 10 && r.line != due)
      rec.fault = formatted("line %lu where %lu was due: kaldo numbers no record so", r.line, due);
    if (rec.fault.empty()) last_ok = r.line, since_ok = 0;
    previous = r.line;
    segments_.back().records.push_back(std::move(rec));
  }
}

void RecoveredProgram::index_gaps() {
  for (std::size_t s = 0; s < segments_.size(); ++s) {
    gap_base_.push_back(static_cast<int>(gaps_.size()));
    // One gap more than there are records: three records give gaps 0 to 3, and an empty segment
    // still gives one.
    for (std::size_t i = 0; i <= segments_[s].records.size(); ++i)
      gaps_.push_back({static_cast<int>(s), static_cast<int>(i)});
  }
}

uint16_t RecoveredProgram::gap_line(int g) const {
  auto [s, i] = gaps_[static_cast<std::size_t>(g)];
  const Segment& seg = segments_[static_cast<std::size_t>(s)];
  if (static_cast<std::size_t>(i) < seg.records.size()) return seg.records[static_cast<std::size_t>(i)].r->line;
  if (seg.records.empty()) return seg.first_line;
  return static_cast<uint16_t>(seg.records.back().r->line + 10);
}

std::vector<uint16_t> RecoveredProgram::gap_lines() const {
  std::vector<uint16_t> lines;
  for (int g = 0; g < gap_count(); ++g) lines.push_back(gap_line(g));
  return lines;
}

int RecoveredProgram::find_gap(int from, int line, bool record_only) const {
  for (int g = from < 0 ? 0 : from; g < gap_count(); ++g) {
    auto [s, i] = gaps_[static_cast<std::size_t>(g)];
    bool at_record = static_cast<std::size_t>(i) < segments_[static_cast<std::size_t>(s)].records.size();
    // The cast lets a line that the report writes signed match: -25536 is 40000.
    if (gap_line(g) == static_cast<uint16_t>(line) && (at_record || !record_only)) return g;
  }
  return -1;
}
