// The records of the program files as the recovered source gives them
// back: in the pieces kaldo numbers (page 1 from 10, each second page from
// 18000), each record with what stops it from coming back, and the gaps
// between records where the source's directives stand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program_check.h"
#include "source_symbols.h"
#include "source_tokens.h"

struct Record {
  const ProgramRecord* r = nullptr;
  const std::string* file = nullptr;
  std::string_view raw;  // the whole record, length byte and CR included
  std::string fault;     // why it cannot come back; empty when it can
  std::string scope{kMainScope};
  std::vector<SourceToken> tokens;
  std::string text;  // its source line
};

struct Segment {
  uint16_t first_line;
  std::vector<Record> records;
};

class RecoveredProgram {
 public:
  // Reads one program file (bytes and name must outlive this); its
  // structural faults go to problems.
  void add_file(const std::string& bytes, const std::string& name, uint16_t first_line,
                std::vector<std::string>& problems);
  // Numbers the gaps, once every file is added.
  void index_gaps();

  std::vector<Segment>& segments() { return segments_; }
  const std::vector<Segment>& segments() const { return segments_; }
  const ProgramContents& contents(std::size_t file) const { return *contents_[file]; }
  std::size_t files() const { return contents_.size(); }

  int gap_count() const { return static_cast<int>(gaps_.size()); }
  // The gap before record i of segment s (i = its size: after the last).
  int gap(std::size_t s, std::size_t i) const { return gap_base_[s] + static_cast<int>(i); }
  // The number that kaldo gives the line after the directives at gap g.
  uint16_t gap_line(int g) const;
  // gap_line of every gap, in order.
  std::vector<uint16_t> gap_lines() const;
  // The first gap from `from` on whose line is `line` (record_only: one
  // before a record, not after a segment's last); -1 when there is none.
  int find_gap(int from, int line, bool record_only) const;

 private:
  std::vector<std::unique_ptr<ProgramContents>> contents_;
  std::vector<Segment> segments_;
  std::vector<std::pair<int, int>> gaps_;  // segment, index of the record after it
  std::vector<int> gap_base_;
};
