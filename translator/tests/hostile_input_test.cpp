// Whole runs of kaldo on hostile input: each case states the diagnostics on
// the screen, the exit code and what the output files hold. Every case also
// checks the files' form (program_form.h): records of 4 to 127 bytes ending
// in CR, numbered 10, 20, ... (18000, 18010, ... in the second file),
// listing lines ending in CR LF, and the trailers and the symbol report
// exactly when the run completes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "expected_messages.h"
#include "program_form.h"
#include "test_support.h"
#include "unprivileged_run.h"

namespace {

namespace fs = std::filesystem;
using kaldo_test::RunResult;
using kaldo_test::TempDir;
using kaldo_test::message;
using kaldo_test::ProgramFile;
using kaldo_test::read_program;
using kaldo_test::record;
using kaldo_test::kPrompt;
using Bytes = std::vector<unsigned char>;
using namespace std::string_literals;

// Shown when a source ends inside something still open, such as a declaration block, a false #IF
// or an included file. In the cases below it goes with a run that ends early, so no closing count
// follows it.
constexpr const char* kIrregularEnd = "Raggiunta la fine del file sorgente in modo irregolare\n";

// Codes of the shipped keyword file.
constexpr unsigned char kPrint = 0x80;
// One byte for each CLS makes record sizes easy to work out: forty of them give 40 bytes of
// content.
constexpr unsigned char kCls = 0xC0;

// A first line that pass 2 passes over, so that the CODE line is found.
const std::string kPrelude = "#DECLVAR\nX\n#END\n#CODE\n";

// A count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Makes distinct names from a running number: "V" and 12 give V12.
std::string numbered(const std::string& prefix, int i) { return prefix + std::to_string(i); }

// The table fills these fields by position, so a new field belongs at the end and needs a default,
// or the existing rows would shift or stop compiling.
struct HostileCase {
  const char* name;
  // It has to supply the keyword file as well, since the folder starts without one.
  std::function<void(const TempDir&)> setup;  // writes PROG.TME and what it needs
  // At most one option: an in-process run passes this text as a single argument, so two options
  // written here would arrive as one.
  std::string args;                           // after the source name
  // Each search starts where the last match ended, so listing the same message twice demands that
  // it appears twice, once for each pass in the case of the overlong line.
  std::vector<std::string> screen;            // texts that appear, in this order
  // The value is also the number of keys an in-process run must wait for, and 1 means that the key
  // prompt must be on the screen.
  int exit_code;
  // Zero and none differ: 0 demands a closing line that counts no errors, while none demands that
  // there is no closing line at all.
  std::optional<int> total_errors;  // the closing count; none: the run is ended early
  // Left empty, it still asserts something: if the program file exists, it must hold no records.
  std::vector<Bytes> first_records = {};  // the first program file's records, whole
  // Only the count is compared, as the records may be many. In the line number case 1480 lines
  // from 18000 on end at 18000 + 1479 * 10 = 32790. The last three, from 32770, are past the
  // limit, yet they give one error and all 1480 records stay.
  std::size_t second_record_count = 0;
  std::vector<std::string> listing = {};  // texts that the listing holds, in this order
  // Such a run is checked by its exit code, screen and files, but not by its count of keys.
  bool as_process = false;           // run build/bin/kaldo instead of in-process
  std::vector<std::string> symbol_report = {};  // texts of the .SYM file, in this order
};

// Keeps failure messages short by printing the name of the case and not its bytes.
std::ostream& operator<<(std::ostream& os, const HostileCase& c) { return os << c.name; }

// For setups that put something other than a plain text file in the place of a source.
void with_keywords(const TempDir& dir) { dir.add_keywords(); }

// A setup writing PROG.TME with the shipped keyword file.
std::function<void(const TempDir&)> source(std::string text) {
  // The text is captured by value because the setup runs long after the argument is gone. A text
  // holding a NUL must come as a string with the s suffix; a plain literal would be cut at that
  // byte.
  return [text](const TempDir& dir) {
    dir.add_keywords();
    dir.write("PROG.TME", text);
  };
}

std::function<void(const TempDir&)> fixture(const char* name) {
  // The lambda keeps the pointer and not a copy of the name, so the argument must outlive the
  // table, as a string literal does.
  return [name](const TempDir& dir) {
    dir.add_keywords();
    dir.write("PROG.TME", kaldo_test::read_file(std::string(KALDO_FIXTURES "/hostile/") + name));
  };
}

// A main source that includes `name`, which holds `included`.
std::function<void(const TempDir&)> inclusion(std::string name, std::string included) {
  return [name, included](const TempDir& dir) {
    dir.add_keywords();
    dir.write("PROG.TME", kPrelude + "#INCLUDE \"" + name + "\"\nCLS\n#END\n");
    dir.write(name, included);
  };
}

// Variables get names from A0 to Z9, 26 * 10 = 260 in all. With a count of 261, V260 gets Z9 and
// V261 has none left, so both sides of V260 = V261 come out as Z9.
std::string declvar_block(int count) {
  std::string s = "#DECLVAR\n";
  for (int i = 1; i <= count; ++i) s += numbered("V", i) + "\n";
  return s + "#END\n";
}

// Fast variables have one letter each, so the 26th gets Z and a 27th, with nothing left, is given
// Z again.
std::string declfast_block(int count) {
  std::string s = "#DECLFAST\n";
  for (int i = 1; i <= count; ++i) s += numbered("F", i) + "\n";
  return s + "#END\n";
}

// The last number is the code that the keyword leaves in the record. Taking it modulo 128 keeps it
// below 128, so codes repeat from KW128 on: KW199 has 199 - 128 = 71.
std::string keyword_file(int count) {
  std::string s = "; generated\n";
  for (int i = 1; i <= count; ++i) s += numbered("KW", i) + " 1 " + std::to_string(i % 128) + "\n";
  return s;
}

// Program lines on the second page, from 18000 on.
std::string page_two_lines(int count) { return "#PAGE\n" + repeat("CLS\n", count); }

// An error's message as the screen shows it: alone for errors up to 10,
// after its heading above.
std::string shown(int error) { return message(error) + "\n\n"; }
// Used for errors above 10. The heading before "Errore: " differs from case to case, so only the
// end of the report is matched.
std::string reported(int error) { return "Errore: " + shown(error); }

// The line must bring its own line feed, and rest is what follows the token on that line, again
// with its line feed. The number is that of the source line, 7 in the case of the NUL bytes, while
// the listing names the program line, 20.
std::string error_heading(int source_line, const std::string& line, const std::string& token,
                          const std::string& rest, const std::string& message) {
  return "\nPROG.TME " + std::to_string(source_line) + ": " + line + "-> " + token + " " + rest +
         "Errore: " + message + "\n\n";
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid for the test registration below.
const std::vector<HostileCase>& cases() {
  static const std::vector<HostileCase> table = {
      {"NulBytesStayInRecordsListingAndDiagnostics", fixture("NULBYTE.TME"), "/s",
       {error_heading(7, "PRINT \"C\0D\" ZZ\n"s, "ZZ", "\n", message(11))},
       1, 1,
       {record(10, {kPrint, '"', 'A', 0, 'B', '"', ';', 'A', '0', 0}),
        record(20, {kPrint, '"', 'C', 0, 'D', '"'})},
       0,
       {"'note\0here\r\n"s, "10 PRINT \"A\0B\";A0\0\r\n"s,
        "\r\nlinea 20: PRINT \"C\0D\" ZZ\r\n>> ZZ \r\n"s,
        "20 PRINT \"C\0D\"\r\n"s}},
      {"NulByteInAConstantReachesRecordAndSymbolReport",
       source("#DECLCONST\nK $ \"A\0B\"\n#END\n#CODE\nPRINT K\n#END\n"s), "/s",
       {"Passata #2 completata\n"}, 0, 0, {record(10, {kPrint, '"', 'A', 0, 'B', '"'})}, 0,
       {"10 PRINT \"A\0B\"\r\n"s,
        "   K                    Main                 S     0 \"A\0B\""s + std::string(15, ' ') + "\r\n"s},
       false,
       {"1\n00 K                    Main                 S     0 \"A\0B\""s + std::string(15, ' ') + "\n"s}},
      {"BytesAbove127AreCharactersOfTheirOwn", fixture("HIGHBYTE.TME"), "/l",
       {"Passata #2 completata\n"}, 0, 0,
       {record(10, {kPrint, '"', 0x80, 0xFF, '"', 0xE9, 'A', '0', 0xA0})}, 0,
       {"10 PRINT \"\x80\xFF\"\xE9" "A0\xA0\r\n"}},
      {"SourceThatIsAFolderIsNotFound",
       [](const TempDir& dir) {
         // The keyword file is present, so the folder in the source's place is the only thing that
         // can stop the run.
         with_keywords(dir);
         fs::create_directory(dir.path / "PROG.TME");
       },
       "", {shown(2), kPrompt}, 1, std::nullopt, {}, 0, {}, true},
      {"IncludedFileThatIsAFolderIsNotFound",
       [](const TempDir& dir) {
         with_keywords(dir);
         dir.write("PROG.TME", kPrelude + "#INCLUDE \"SUB.TMC\"\n#END\n");
         // The main source can be read here, so the failure comes at the #INCLUDE and is reported
         // with a heading, unlike that of a missing main source.
         fs::create_directory(dir.path / "SUB.TMC");
       },
       "", {reported(28), kPrompt}, 1, std::nullopt, {}, 0, {}},
      {"OverlongLineIsCutAndReportedInBothPasses",
       source(kPrelude + "PRINT '" + std::string(600, 'x') + "\nCLS\n#END\n"), "",
       {reported(34),
        reported(34)},
       1, 2, {record(10, {kPrint}), record(20, {kCls})}},
      {"OverlongIdentifierKeepsItsFirst29Characters",
       source("#DECLVAR\n" + std::string(29, 'N') + "DECLARED\n#END\n#CODE\n" +
              std::string(29, 'N') + "USED = _1\n#END\n"),
       "", {"Passata #2 completata\n"}, 0, 0, {record(10, {'A', '0', 0xF5, '_', 1, 0})}},
      {"OverlongStringIsCutTo117Characters",
       source(kPrelude + "PRINT \"" + std::string(200, 's') + "\"\n#END\n"), "/l",
       {reported(35)}, 1, 1,
       {record(10, [] {
          // With PRINT, two quotes, 117 characters and the four bytes of length, number and CR the
          // record has 124 bytes. That is within 127, so only the string's own limit is reported.
          Bytes b{kPrint, '"'};
          b.insert(b.end(), 117, 's');
          b.push_back('"');
          return b;
        }())},
       0, {"10 PRINT \"" + std::string(117, 's') + "\"\r\n"}},
      {"OverlongNumberIsCutTo31Digits",
       source(kPrelude + "PRINT _" + std::string(40, '1') + "\n#END\n"), "",
       {reported(22)},
       1, 1, {record(10, {kPrint, '_', 0, 0})}},
      {"FourHundredthSymbolEndsTheRun",
       source([] {
         // Declares K1 to K400. The run must end before a closing count, and the CLS after the
         // declarations must leave no record.
         std::string s = "#DECLCONST\n";
         for (int i = 1; i <= 400; ++i) s += numbered("K", i) + " = \"1\"\n";
         return s + "#END\n#CODE\nCLS\n#END\n";
       }()),
       "/l", {reported(38), kPrompt}, 1, std::nullopt, {}, 0,
       {"Errore: " + message(38) + "\r\n"}},
      {"VariableBeyond260ReusesZ9",
       source(declvar_block(261) + "#CODE\nV260 = V261\n#END\n"), "",
       {reported(13)}, 1, 1,
       {record(10, {'Z', '9', 0xF5, 'Z', '9'})}},
      {"FastVariableBeyond26ReusesZ",
       source(declfast_block(27) + "#CODE\nF26 = F27\n#END\n"), "",
       {reported(21)}, 1, 1,
       {record(10, {'Z', 0xF5, 'Z'})}},
      {"KeywordBeyond199IsRefused",
       [](const TempDir& dir) {
         // Replaces the shipped keyword file with 200 generated entries. The last is refused on
         // loading, which is the first of the two errors counted.
         dir.write("KALDO.OVL", keyword_file(200));
         // KW199 still gives its code, 71, in the record. KW200 was not taken in, so its use is
         // the second error, reported as for an undeclared name.
         dir.write("PROG.TME", kPrelude + "KW199 KW200\n#END\n");
       },
       "", {shown(7), reported(11)}, 1, 2,
       {record(10, {199 % 128})}},
      {"RecordOver127BytesIsCutToTheLimit",
       source(kPrelude + "PRINT " + std::string(130, '7') + "\nCLS\n#END\n"), "/l",
       {reported(37)}, 1, 1,
       {record(10,
               [] {
                 Bytes b{kPrint};
                 b.insert(b.end(), 122, '7');
                 return b;
               }()),
        record(20, {kCls})},
       0, {"10 PRINT " + std::string(130, '7') + "\r\n", "20 CLS \r\n"}},
      {"ListingLineOver128IsWrittenWholeWithoutError", source(kPrelude + repeat("CLS ", 40) + "\n#END\n"),
       "/l", {"Passata #2 completata\n"}, 0, 0,
       {record(10, Bytes(40, kCls))}, 0, {"10" + repeat(" CLS ", 40) + "\r\n"}},
      {"LongKeywordLineWithoutListingIsNoError", source(kPrelude + repeat("CLS ", 40) + "\n#END\n"),
       "", {"Passata #2 completata\n"}, 0, 0, {record(10, Bytes(40, kCls))}},
      {"IncludeNameOf12CharactersIsRead", inclusion("ABCDEFGH.TMC", "CLS\n#ENDINCLUDE\n"), "/l",
       {"Passata #2 completata\n"}, 0, 0, {record(10, {kCls}), record(20, {kCls})}, 0,
       {"'* * * * * inclusione file \"ABCDEFGH.TMC\" * * * * *\r\n", "10 CLS \r\n",
        "'#ENDINCLUDE\r\n", "20 CLS \r\n"}},
      {"IncludeNameOf13CharactersIsRefused", inclusion("ABCDEFGHI.TMC", "CLS\n#ENDINCLUDE\n"), "",
       {reported(30), kPrompt}, 1, std::nullopt},
      {"IncludeNameOf14CharactersIsRefused", inclusion("ABCDEFGHIJ.TMC", "CLS\n#ENDINCLUDE\n"), "",
       {reported(30), kPrompt}, 1, std::nullopt},
      {"FalseIfNeverClosedEndsTheRun", source(kPrelude + "CLS\n#IF _0\nCLS\n"), "",
       {kIrregularEnd, kPrompt}, 1, std::nullopt},
      {"SourceEndingInDeclvar", source("#DECLVAR\nA B\n"), "", {kIrregularEnd, kPrompt}, 1,
       std::nullopt},
      {"SourceEndingInDeclfast", source("#DECLFAST\nA B\n"), "", {kIrregularEnd, kPrompt}, 1,
       std::nullopt},
      {"SourceEndingInDeclconst", source("#DECLCONST\nK = _1\n"), "", {kIrregularEnd, kPrompt}, 1,
       std::nullopt},
      {"IncludedFileEndingWithoutEndinclude", inclusion("SUB.TMC", "CLS\n"), "",
       {kIrregularEnd, kPrompt}, 1, std::nullopt},
      {"DeclvarBlockAfterCodeTakesTheLastEnd", source(kPrelude + "CLS\n#DECLVAR\nY\n#END\n"), "",
       {kIrregularEnd, kPrompt}, 1, std::nullopt},
      // A PROC without its ENDPROC is no block: the run completes, and pass 2
      // begins in the scope pass 1 ended in.
      {"ProcWithoutEndprocBeforeEndCompletes",
       source(kPrelude + "CLS\n#PROC P\nCLS\n#END\n"), "", {"Passata #2 completata\n"}, 0, 0,
       {record(10, {kCls}), record(20, {kCls})}},
      {"LineNumbersPast32767AreReportedOnce", source(kPrelude + page_two_lines(1480) + "#END\n"),
       "", {"Seconda pagina a 0H 0D\n", reported(33)}, 1, 1, {},
       1480},
  };
  return table;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

// Runs one case and checks it from the outside in: exit code and screen first, then the form of
// the files, then their content. The form check applies to every case, whatever its row expects.
TEST_P(HostileInput, ReportsClearlyAndKeepsTheOutputWhole) {
  const HostileCase& c = GetParam();
  TempDir dir;
  c.setup(dir);
  std::string args = c.args.empty() ? "PROG" : "PROG " + c.args;
  // A process takes its arguments as one command line, an in-process run as a list. Without an
  // option the list must have one element, not a second empty one.
  RunResult r = c.as_process ? kaldo_test::run_kaldo_process(dir, args)
                             : kaldo_test::run_kaldo(dir, c.args.empty()
                                                              ? std::vector<std::string>{"PROG"}
                                                              : std::vector<std::string>{"PROG", c.args});
  EXPECT_EQ(r.code, c.exit_code);
  if (!c.as_process) {
    EXPECT_EQ(r.keys, c.exit_code);
  }
  // Compares two truths, so a prompt after a successful run fails just as a missing one after an
  // error does.
  EXPECT_EQ(r.screen.find(kPrompt) != std::string::npos, c.exit_code == 1);

  std::size_t at = 0;
  for (const std::string& text : c.screen) {
    std::size_t found = r.screen.find(text, at);
    // The ASSERT must end the test here: a position computed from npos would wrap round and make
    // the later searches meaningless.
    ASSERT_NE(found, std::string::npos) << "screen lacks, in order: " << text << "\n" << r.screen;
    at = found + text.size();
  }
  std::string closing = "\nProcesso terminato - errori totali ";
  if (c.total_errors) {
    // The line feed after the number keeps a total of 1 from matching a longer one such as 12.
    EXPECT_NE(r.screen.find(closing + std::to_string(*c.total_errors) + "\n"), std::string::npos)
        << r.screen;
  } else {
    // The text is searched for without a number, so a closing line with whatever count fails a run
    // that should have ended early.
    EXPECT_EQ(r.screen.find(closing), std::string::npos);
  }

  // Only a run that ends early may leave no program file. There is then nothing more to compare,
  // and the checks of records, symbol report and listing are skipped.
  if (!dir.exists("PROG.TMA")) {
    EXPECT_FALSE(c.total_errors) << "a completed run writes its program file";
    return;
  }
  bool completed = c.total_errors.has_value();
  const std::string first_file = dir.read("PROG.TMA"), second_file = dir.read("PROG.TMX");
  const std::string sym = dir.read("PROG.SYM");
  const std::string listing = dir.read("PROG.TXT");
  // Keeps a missing listing apart from an empty one; a missing one goes to the form check as a
  // null pointer.
  const bool listed = dir.exists("PROG.TXT");
  // Comparing the list of faults with an empty list makes a failure print the faults themselves.
  EXPECT_EQ(kaldo_test::output_faults(first_file, second_file, listed ? &listing : nullptr, sym, completed,
                                      c.second_record_count > 0),
            std::vector<std::string>{});
  ProgramFile first = read_program(first_file, kaldo_test::kFirstPageLine);
  ProgramFile second = read_program(second_file, kaldo_test::kSecondPageLine);
  // Both the number of records and every byte of them must agree, so an extra record after the
  // expected ones also fails.
  EXPECT_EQ(first.records, c.first_records);
  EXPECT_EQ(second.records.size(), c.second_record_count);
  at = 0;
  for (const std::string& text : c.symbol_report) {
    std::size_t found = sym.find(text, at);
    ASSERT_NE(found, std::string::npos) << "symbol report lacks, in order: " << text << "\n" << sym;
    at = found + text.size();
  }

  // Listing texts in a row count only if the run writes a listing, so such a row needs /l or /s.
  if (!listed) return;
  std::vector<std::string> lines = kaldo_test::read_listing(listing).record_lines;
  // A completed run has one listing line for each record of both files together. A run ended early
  // is not held to this.
  if (completed) {
    EXPECT_EQ(lines.size(), first.records.size() + second.records.size());
  }
  at = 0;
  for (const std::string& text : c.listing) {
    std::size_t found = listing.find(text, at);
    ASSERT_NE(found, std::string::npos) << "listing lacks, in order: " << text << "\n" << listing;
    at = found + text.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

// A source or an included file that exists but cannot be read.
class UnreadableInput : public ::testing::TestWithParam<bool> {};

// The parameter selects which of two files loses its permissions; everything else is the same in
// both runs.
TEST_P(UnreadableInput, IsReportedAsNotFound) {
  bool included = GetParam();
  TempDir dir;
  dir.add_keywords();
  // The source names the included file in both cases, and both files have valid content, so the
  // file mode alone causes the error.
  dir.write("PROG.TME", kPrelude + "#INCLUDE \"SUB.TMC\"\n#END\n");
  dir.write("SUB.TMC", "CLS\n#ENDINCLUDE\n");
  fs::path locked = dir.path / (included ? "SUB.TMC" : "PROG.TME");
  ::chmod(locked.c_str(), 0);
  // A privileged user can read a file of mode 0, and the test would then see a normal run. The
  // helper runs the program so that file modes bind it.
  const kaldo_test::ProgramRun run = kaldo_test::run_bound_by_file_modes(dir.path, KALDO_BIN, {"PROG"});
  RunResult r;
  r.code = run.code;
  // Both output streams are joined, so the checks hold whichever one carries the message.
  r.screen = run.out + run.err;
  EXPECT_EQ(r.code, 1) << r.screen;
  // A main source gives error 2, shown without a heading, and an included file error 28, the same
  // as for a folder in their place.
  EXPECT_NE(r.screen.find(included ? reported(28)
                                   : shown(2)),
            std::string::npos)
      << r.screen;
  EXPECT_NE(r.screen.find(kPrompt), std::string::npos);
  // The run ends before the symbol report is filled, also when the main source itself could be
  // read.
  EXPECT_EQ(dir.read("PROG.SYM"), "");
}

const UnreadableInput::ParamType kSourceAndIncludedUnreadableInputCases[] = {
    false, true
};
INSTANTIATE_TEST_SUITE_P(SourceAndIncluded, UnreadableInput, ::testing::ValuesIn(kSourceAndIncludedUnreadableInputCases),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Turns the parameter into a readable test name, with false for the
                           // main source and true for the included file.
                           return info.param ? std::string("IncludedFile") : std::string("Source");
                         });

}  // namespace
