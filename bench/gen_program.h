// A generator of large legal TREMIC sources with the keyword file they
// need, for the translation benchmarks and their test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace gen_program {

// What a translation of a generated program must yield.
struct Expected {
  int first_records = 0;    // records of the first program file (page 1)
  int second_records = 0;   // records of the second program file (page 2)
  uint16_t last_first_line = 0;
  uint16_t last_second_line = 0;
  int symbols = 0;          // entries of the symbol table
  int keywords = 0;         // keyword lines of the keyword file
};

struct Program {
  std::string source;    // the .TME text
  std::string keywords;  // the KALDO.OVL text
  Expected expected;
};

// The largest legal program divided by `divisor` (1, 10, 100): page 1 up to
// line 17990, page 2 from 18000 up to 32760, 399 symbols of every kind and
// 199 keywords for divisor 1; lines, symbols and keywords all shrink by
// the divisor (at least one of each kind).
Program generate(int divisor);

// Writes the program as PROG.TME and its keyword file as KALDO.OVL.
void write_to(const Program& program, const std::filesystem::path& folder);

}  // namespace gen_program
