/*
 * Builds benchmark source text by formula, with no randomness, so a divisor gives the same program
 * each time. generate() scales the full counts into one Shape, and the declarations, both code
 * pages, the keyword file and the expected results are all derived from it, so text and
 * expectation stay in step. The running line index picks the statement form, the names used and
 * the extra directives around a line. Any change to what the text declares or to how many lines
 * make a record must be matched in generate().
 */
#include "gen_program.h"

#include <algorithm>
#include <fstream>

namespace gen_program {

namespace {

// Counts of the largest legal program.
constexpr int kPage1Lines = 1799;  // 10 .. 17990
constexpr int kPage2Lines = 1477;  // 18000 .. 32760
constexpr int kVariables = 200;
constexpr int kFastVariables = 26;
constexpr int kNumberConstants = 40;  // name = expression
constexpr int kTextConstants = 20;    // name = "text"
constexpr int kStringConstants = 40;  // name $ "text"
constexpr int kLabels = 50;
constexpr int kProcedures = 23;  // 399 symbols in all
constexpr int kKeywords = 199;

struct Shape {
  int page1, page2;
  int variables, fast, numbers, texts, strings, labels, procedures;
  int keywords;
};

// Rounds down but keeps at least one of each kind: 23 procedures at divisor 100 give 0, raised to
// 1. The divisor must not be 0.
int part(int full, int divisor) { return std::max(1, full / divisor); }

Shape shape_for(int divisor) {
  // The values follow the field order of Shape. Keywords have a floor of 2, not 1, because 199 /
  // 100 = 1 would leave out the even, two-byte kind.
  return {part(kPage1Lines, divisor),      part(kPage2Lines, divisor),
          part(kVariables, divisor),       part(kFastVariables, divisor),
          part(kNumberConstants, divisor), part(kTextConstants, divisor),
          part(kStringConstants, divisor), part(kLabels, divisor),
          part(kProcedures, divisor),      std::max(2, kKeywords / divisor)};
}

std::string name(const char* prefix, int i) { return prefix + std::to_string(i); }

// Index 1 .. count, stepping through the range with the line number.
int pick(int line, int step, int count) { return 1 + (line * step) % count; }

// Odd keywords compile to one byte, even ones to two.
std::string keyword_file(int count) {
  std::string s = "; keyword table of the generated benchmark program\n";
  for (int i = 1; i <= count; ++i) {
    // Odd entries stay within 129 to 191 and repeat: KW1 and KW65 both get 129.
    if (i % 2 == 1)
      s += name("KW", i) + " 1 " + std::to_string(128 + i % 64) + "\n";
    else
      s += name("KW", i) + " 2 HFE " + std::to_string(i) + "\n";
  }
  return s;
}

// Names separated by blanks or commas, eight to a line.
std::string name_lines(const char* prefix, int count, const char* separator) {
  std::string s;
  for (int i = 1; i <= count; ++i) {
    s += name(prefix, i);
    // The last name ends its line even when the row is not full, so a directive written next
    // starts on its own line. 26 names break after 8, 16, 24 and 26.
    s += (i % 8 == 0 || i == count) ? "\n" : separator;
  }
  return s;
}

std::string declarations(const Shape& s) {
  std::string out = "#DECLCONST\n";
  out += "Num1 = _1 + _1\n";
  // Each constant refers to the one before it, so Num1 is written apart and the loop starts at 2.
  // With a count of 1 only Num1 exists.
  for (int i = 2; i <= s.numbers; ++i) out += name("Num", i) + " = " + name("Num", i - 1) + " + _1\n";
  for (int i = 1; i <= s.texts; ++i) out += name("Txt", i) + " = \"12\"\n";
  for (int i = 1; i <= s.strings; ++i) out += name("Str", i) + " $ \"" + name("TEXT", i) + "\"\n";
  out += "#END\n' fast variables, then ordinary ones\n#DECLFAST\n";
  out += name_lines("Fast", s.fast, " ");
  out += "#END\n#DECLVAR\n";
  out += name_lines("Var", s.variables, ", ");
  out += "#END\n";
  return out;
}

// One program line; every token kind appears over seven lines in a row.
std::string program_line(const Shape& s, int i) {
  std::string kw = name("KW", pick(i, 7, s.keywords));
  std::string kw2 = name("KW", pick(i, 13, s.keywords));
  std::string v1 = name("Var", pick(i, 3, s.variables));
  std::string v2 = name("Var", pick(i + 1, 5, s.variables));
  std::string v3 = name("Var", pick(i + 2, 11, s.variables));
  std::string fast = name("Fast", pick(i, 1, s.fast));
  std::string num = name("Num", pick(i, 1, s.numbers));
  std::string str = name("Str", pick(i, 1, s.strings));
  std::string lab = name("Lab", pick(i, 1, s.labels));
  std::string lab2 = name("Lab", pick(i + 3, 1, s.labels));
  std::string proc = name("Proc", pick(i, 1, s.procedures));
  switch (i % 7) {
    case 0:
      return kw + " " + v1 + " = " + v2 + " + " + fast + " * _" + std::to_string(i) + " - " + num +
             " / " + name("Txt", pick(i, 1, s.texts)) + "\n";
    case 1:
      return kw + " " + str + "; " + v1 + " <> " + v2 + ", " + fast + " >= _" + num +
             " ; \"HELLO WORLD\" & " + v3 + " &H12\n";
    case 2:
      return kw + " " + lab + " : " + kw2 + " _" + lab2 + "\n";
    case 3:
      return kw + " " + v1 + " <= _65535 : " + kw2 + " (" + v2 + ") $ . , ;\n";
    case 4:
      return kw + " #procedure " + proc + " " + proc + "\n";
    case 5:
      return kw + " " + v1 + " = " + v2 + " > " + v3 + " < _7 - " + str + "\n";
    // Two source lines but one record, which is why the expected counts follow the index and not
    // the line breaks.
    default:  // a line joined with its continuation
      return kw + " " + v1 + " = _1\n& + _2 ' joined\n";
  }
}

// Lines that make no record: comments, a blank line, a false block.
std::string filler(int i) {
  switch (i % 16) {
    case 3:
      return "' comment " + std::to_string(i) + "\n\n   ' indented comment\n";
    case 9:
      // Neither Undeclared nor Nowhere is declared anywhere, so the block must be skipped whole
      // for the program to translate without errors.
      return "#IF _0\nKW1 Undeclared stuff\n#->Nowhere\n#ENDIF\n";
    default:
      return "";
  }
}

// A program line, some inside a true IF block.
std::string counted_line(const Shape& s, int i) {
  std::string line = program_line(s, i);
  if (i % 16 == 5) return "#IF _1\n" + line + "#ENDIF\n";
  if (i % 16 == 13) return "#IF Num1\n" + line + "#ENDIF\n";
  return line;
}

// The index of the line before which entry k of n spread over lines stands.
int spread(int k, int n, int lines) { return static_cast<int>(static_cast<long>(k) * lines / n); }

std::string page_one(const Shape& s) {
  std::string out;
  int label = 0;
  for (int i = 0; i < s.page1; ++i) {
    out += filler(i);
    // Spreads the labels evenly: 50 over 1799 lines fall before indexes 0, 35, 71 and so on. The
    // loop is a while because several could share an index if labels outnumbered lines.
    while (label < s.labels && spread(label, s.labels, s.page1) == i)
      out += "#->" + name("Lab", ++label) + "\n";
    out += counted_line(s, i);
  }
  return out;
}

std::string page_two(const Shape& s) {
  std::string out = "#PAGE\n";
  int proc = 0;
  for (int i = 0; i < s.page2; ++i) {
    out += filler(i);
    while (proc < s.procedures && spread(proc, s.procedures, s.page2) == i) {
      // Closes the previous procedure before the next opens. The first opens at index 0, and the
      // last is closed after the loop.
      if (proc > 0) out += "#ENDPROC\n";
      out += "#PROC " + name("Proc", ++proc) + "\n";
    }
    // The index carries on from page 1, so the statement pattern does not restart, while filler()
    // counts from 0 again.
    out += counted_line(s, s.page1 + i);
  }
  return out + "#ENDPROC\n";
}

}  // namespace

Program generate(int divisor) {
  Shape s = shape_for(divisor);
  Program p;
  p.source = declarations(s) + "#CODE\n" + page_one(s) + page_two(s) + "#END\n";
  p.keywords = keyword_file(s.keywords);
  p.expected.first_records = s.page1;
  p.expected.second_records = s.page2;
  p.expected.last_first_line = static_cast<uint16_t>(10 * s.page1);
  // Lines are numbered in tens and page 2 starts at 18000 itself, hence the - 1: at divisor 100
  // its 14 lines end at 18130.
  p.expected.last_second_line = static_cast<uint16_t>(18000 + 10 * (s.page2 - 1));
  p.expected.symbols =
      s.variables + s.fast + s.numbers + s.texts + s.strings + s.labels + s.procedures;
  p.expected.keywords = s.keywords;
  return p;
}

void write_to(const Program& program, const std::filesystem::path& folder) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next is written. The folder must already exist.
  std::ofstream(folder / "PROG.TME", std::ios::binary) << program.source;
  std::ofstream(folder / "KALDO.OVL", std::ios::binary) << program.keywords;
}

}  // namespace gen_program
