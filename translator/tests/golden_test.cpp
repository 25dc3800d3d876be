// End-to-end translations of small fixture sources (tests/fixtures/golden),
// with a keyword file of their own, checked against the bytes that the
// program files, the listing and the symbol report must hold.
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "program_form.h"
#include "test_support.h"

namespace {

using kaldo_test::RunResult;
using kaldo_test::TempDir;
using kaldo_test::bytes_of;
using kaldo_test::kTrailer;
using kaldo_test::kTrailerBlock;
using Bytes = std::vector<unsigned char>;

// A folder holding the test keyword file and the named fixtures.
struct Golden {
  // Each Golden owns one folder, so the output files that run() leaves are the ones that file()
  // and dir.read() look at afterwards.
  TempDir dir;
  // Only the files named here are copied. A fixture that includes another file needs both names,
  // as LISTING.TME needs SHARED.TMC.
  explicit Golden(std::initializer_list<const char*> fixtures) {
    std::string folder = std::string(KALDO_FIXTURES) + "/golden/";
    dir.write("KALDO.OVL", kaldo_test::read_file(folder + "KALDO.OVL"));
    for (const char* name : fixtures) dir.write(name, kaldo_test::read_file(folder + name));
  }
  RunResult run(const std::vector<std::string>& args) { return kaldo_test::run_kaldo(dir, args); }
  Bytes file(const std::string& name) const { return bytes_of(dir.read(name)); }
};

// The trailer block: 0x01, ten 0xFF, the time text with LF and NUL, fifty
// 0xFF, and what the record buffer held in its last 43 bytes.
Bytes trailer_block(const Bytes& tail_bytes = Bytes(43, 0)) {
  // The parts add up to 1 + 10 + 24 + 1 + 1 + 50 + 43 = 130 bytes. Three such blocks make the 390
  // bytes that an empty program's file must hold.
  Bytes b{0x01};
  b.insert(b.end(), 10, 0xFF);
  // The text fills offsets 11 to 34, after the 0x01 and the ten 0xFF. expect_program_file cuts out
  // and replaces exactly this range, so a change in length here must be made there too.
  b.insert(b.end(), 24, '?');  // time text, checked by its form
  b.push_back('\n');
  b.push_back(0x00);
  b.insert(b.end(), 50, 0xFF);
  b.insert(b.end(), tail_bytes.begin(), tail_bytes.end());
  return b;
}

// A program file: the given records, then three equal trailer blocks.
void expect_program_file(const Bytes& file, const std::vector<Bytes>& records) {
  Bytes expected_records;
  for (const Bytes& r : records)
    expected_records.insert(expected_records.end(), r.begin(), r.end());
  // A wrong size has to stop the check here, because the iterator arithmetic below would run past
  // the end of a shorter file. The ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(file.size(), expected_records.size() + kTrailer);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + expected_records.size()), expected_records);
  Bytes expected_block = trailer_block();
  for (std::size_t n = 0; n < 3; ++n) {
    auto block = file.begin() + expected_records.size() + n * kTrailerBlock;
    Bytes got(block, block + kTrailerBlock);
    // The range 11 to 35 leaves out the LF and the NUL, so those two are compared as fixed bytes
    // further down.
    std::string time_text(got.begin() + 11, got.begin() + 35);
    // The form comes to 24 characters, such as "Mon Jan 02 15:04:05 2006". A day below ten needs
    // its leading zero; one padded with a blank fails.
    static const std::regex kTimeForm(
        "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
    EXPECT_TRUE(std::regex_match(time_text, kTimeForm)) << time_text;
    // The time of the run can't be known beforehand, so the block's own text goes into the
    // expected block once its form is checked. The comparison then covers every other byte exactly
    // and can still be made on the whole block.
    std::copy(got.begin() + 11, got.begin() + 35, expected_block.begin() + 11);
    EXPECT_EQ(got, expected_block) << "trailer block " << n;
  }
}

struct RecordCase {
  const char* name;
  const char* source;
  // With no records the file must consist of the trailer alone.
  std::vector<Bytes> records;
  const char* listing;  // with /l, CR LF line ends
};

// Lets a failed test print the case's name in place of a dump of the structure's bytes.
std::ostream& operator<<(std::ostream& os, const RecordCase& c) { return os << c.name; }

class GoldenRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(GoldenRecords, GiveTheDescribedRecordsAndListing) {
  const RecordCase& c = GetParam();
  Golden g{c.source};
  RunResult r = g.run({c.source, "/l"});
  EXPECT_EQ(r.code, 0) << r.screen;
  // The outputs take the source's name up to the first dot, so ASSIGN.TME gives ASSIGN.TMA,
  // ASSIGN.TMX and ASSIGN.TXT.
  std::string base = std::string(c.source).substr(0, std::string(c.source).find('.'));
  expect_program_file(g.file(base + ".TMA"), c.records);
  // Without lines on a second page the second file holds no bytes at all, not even a trailer.
  EXPECT_TRUE(g.file(base + ".TMX").empty());
  EXPECT_EQ(g.dir.read(base + ".TXT"), c.listing);
}

const GoldenRecords::ParamType kFixturesGoldenRecordsCases[] = {
    RecordCase{"Assignment",
               "ASSIGN.TME",
               {{0x0A, 0x0A, 0x00, 0x41, 0x30, 0xF5, 0x5F, 0x05, 0x00, 0x0D}},
               "10A0=_5\r\n"},
    RecordCase{
        "OneByteKeyword", "KEYWORD.TME", {{0x05, 0x0A, 0x00, 0x80, 0x0D}}, "10 PRINT \r\n"},
    RecordCase{"NoProgramLine", "EMPTY.TME", {}, ""},
    RecordCase{"NegativeConstant",
               "NEGATIVE.TME",
               {{0x09, 0x0A, 0x00, 'A', '0', 0xF5, 0x2D, '5', 0x0D}},
               "10A0=-5\r\n"},
    RecordCase{"Label",
               "LABEL.TME",
               {{0x0A, 0x0A, 0x00, 'A', '0', 0xF5, 0x5F, 0x00, 0x00, 0x0D},
                {0x07, 0x14, 0x00, 0x82, '1', '0', 0x0D},
                {0x08, 0x1E, 0x00, 0x82, 0x5F, 0x0A, 0x00, 0x0D}},
               "10A0=_0\r\n20 GOTO 10\r\n30 GOTO _10\r\n"},
    RecordCase{
        "HashInTheMiddle", "HASH.TME", {{0x05, 0x0A, 0x00, 0x83, 0x0D}}, "10 GOSUB \r\n"},
    RecordCase{"ProcedurePrefix",
               "PROCPFX.TME",
               {{0x0A, 0x0A, 0x00, 'A', '0', 0xF5, 0x5F, 0x01, 0x00, 0x0D},
                {0x04, 0x14, 0x00, 0x0D},
                {0x0A, 0x1E, 0x00, 'A', '0', 0xF5, 0x5F, 0x02, 0x00, 0x0D}},
               "10A0=_1\r\n20\r\n30A0=_2\r\n"},
    RecordCase{"FastVariable",
               "FAST.TME",
               {{0x09, 0x0A, 0x00, 'A', 0xF5, 0x5F, 0x01, 0x00, 0x0D}},
               "10A=_1\r\n"}
};
// The test framework takes only unique names without blanks or punctuation here, which is why the
// case names are single words.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoldenRecords, ::testing::ValuesIn(kFixturesGoldenRecordsCases),
    [](const auto& info) { return std::string(info.param.name); });

// The source is given without its extension and without an option. The second file must exist
// although it is empty, no listing may appear, and the symbol report is written all the same, with
// its count of 0.
TEST(Golden, EmptyProgramGivesTrailerAloneAndEmptySecondFile) {
  Golden g{"EMPTY.TME"};
  RunResult r = g.run({"EMPTY"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(g.file("EMPTY.TMA").size(), 390u);
  EXPECT_EQ(g.file("EMPTY.TMX").size(), 0u);
  EXPECT_TRUE(g.dir.exists("EMPTY.TMX"));
  EXPECT_FALSE(g.dir.exists("EMPTY.TXT"));
  EXPECT_EQ(g.dir.read("EMPTY.SYM"), "0\n");
}

// The first page has no lines, yet its file still gets the trailer. The second page numbers from
// 18000, which is 0x4650 and so appears as 50 46, and its file has a trailer of its own because it
// holds a record.
TEST(Golden, PageRightAfterCode) {
  Golden g{"PAGE.TME"};
  RunResult r = g.run({"PAGE"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.screen.find("Seconda pagina a 0H 0D\n"), std::string::npos) << r.screen;
  expect_program_file(g.file("PAGE.TMA"), {});
  expect_program_file(g.file("PAGE.TMX"), {{0x05, 0x50, 0x46, 0x80, 0x0D}});
}

// The first column is two characters wide, so the single letter of a fast variable is followed by
// a blank before the name's column begins.
TEST(Golden, SymbolFileOfAFastVariable) {
  Golden g{"FAST.TME"};
  g.run({"FAST"});
  EXPECT_EQ(g.dir.read("FAST.SYM"),
            "1\n"
            "A  SPEED                Main                 F     0 \"\"                  \n");
}

// The listing of LISTING.TME with /l: the pass-1 error first, the include
// markers around the included file's line, the pass-2 error block before
// its listing line, and the closing line of a run with errors.
const char* const kListingWithL =
    "\r\nlinea 10: #ENDIFF\r\n>> ENDIFF \r\nErrore: direttiva sconosciuta\r\n\r\n"
    "\r\n\r\n'* * * * * inclusione file \"SHARED.TMC\" * * * * *\r\n\r\n"
    "10 GOTO 10\r\n"
    "\r\n'#ENDINCLUDE\r\n\r\n"
    "\r\nlinea 20: PRINT GREETING; ZZ\r\n>> ZZ \r\nErrore: identificatore non dichiarato\r\n\r\n"
    "20 PRINT \"CIAO\";\r\n"
    "30A0=_500\r\n"
    "\r\nProcesso terminato - errori totali 2\r\n";

TEST(Golden, ListingWithL) {
  Golden g{"LISTING.TME", "SHARED.TMC"};
  RunResult r = g.run({"LISTING", "/l"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.keys, 1);
  EXPECT_EQ(g.dir.read("LISTING.TXT"), kListingWithL);
  expect_program_file(g.file("LISTING.TMA"),
                      {{0x07, 0x0A, 0x00, 0x82, '1', '0', 0x0D},
                       {0x0C, 0x14, 0x00, 0x80, '"', 'C', 'I', 'A', 'O', '"', ';', 0x0D},
                       {0x0A, 0x1E, 0x00, 'A', '0', 0xF5, 0x5F, 0xF4, 0x01, 0x0D}});
}

// The same source as with /l, but the listing now also carries the source's comments and ends with
// the table of symbols, after the closing line.
TEST(Golden, ListingWithS) {
  Golden g{"LISTING.TME", "SHARED.TMC"};
  RunResult r = g.run({"LISTING", "/s"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(
      g.dir.read("LISTING.TXT"),
      "\r\nlinea 10: #ENDIFF\r\n>> ENDIFF \r\nErrore: direttiva sconosciuta\r\n\r\n"
      "' Listing fixture: errors, inclusion, comments, symbols.\r\n"
      "' main flow\r\n"
      "\r\n\r\n'* * * * * inclusione file \"SHARED.TMC\" * * * * *\r\n\r\n"
      "' shared part\r\n"
      "10 GOTO 10\r\n"
      "\r\n'#ENDINCLUDE\r\n\r\n"
      "\r\nlinea 20: PRINT GREETING; ZZ\r\n>> ZZ \r\nErrore: identificatore non dichiarato\r\n\r\n"
      "20 PRINT \"CIAO\";\r\n"
      "30A0=_500\r\n"
      "\r\nProcesso terminato - errori totali 2\r\n"
      "\r\n\r\nSimboli utilizzati:\r\n\r\n"
      "   MAXVOL               Main                 C     0 \"500\"               \r\n"
      "   GREETING             Main                 S     0 \"CIAO\"              \r\n"
      "A0 LITRI                Main                 V     0                     \r\n"
      "   TOP                  Main                 L    10                     \r\n"
      "\r\nLEGGENDA: V=variab; C=cost.num; S=cost.stringa; L=etichetta\r\n");
  // The report has the same rows in the same order as the listing's table, but with LF ends, 00
  // where the table leaves the first column blank, and "" for a missing value. A label's row holds
  // its line number, here 10, where the others hold 0.
  EXPECT_EQ(g.dir.read("LISTING.SYM"),
            "4\n"
            "00 MAXVOL               Main                 C     0 \"500\"               \n"
            "00 GREETING             Main                 S     0 \"CIAO\"              \n"
            "A0 LITRI                Main                 V     0 \"\"                  \n"
            "00 TOP                  Main                 L    10 \"\"                  \n");
}

// The heading and the legend of the symbol table are written even when there are no symbols to put
// between them.
TEST(Golden, RunWithoutErrorsHasNoClosingLineInTheListing) {
  Golden g{"KEYWORD.TME"};
  RunResult r = g.run({"KEYWORD", "/s"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(g.dir.read("KEYWORD.TXT"),
            "' A lone one-byte keyword.\r\n"
            "10 PRINT \r\n"
            "\r\n\r\nSimboli utilizzati:\r\n\r\n"
            "\r\nLEGGENDA: V=variab; C=cost.num; S=cost.stringa; L=etichetta\r\n");
}

// Runs the built program as a process of its own, with the arguments as one command line. The name
// is given in lower case while the fixture and the outputs are in upper case. The closing line
// appears on the screen even with 0 errors, though the listing has none.
TEST(Golden, ProgramBinaryWritesTheSameFiles) {
  Golden g{"ASSIGN.TME"};
  RunResult r = kaldo_test::run_kaldo_process(g.dir, "assign.tme /l");
  EXPECT_EQ(r.code, 0) << r.screen;
  EXPECT_NE(r.screen.find("\nProcesso terminato - errori totali 0\n"), std::string::npos);
  expect_program_file(g.file("ASSIGN.TMA"),
                      {{0x0A, 0x0A, 0x00, 0x41, 0x30, 0xF5, 0x5F, 0x05, 0x00, 0x0D}});
  EXPECT_EQ(g.dir.read("ASSIGN.TXT"), "10A0=_5\r\n");
  EXPECT_EQ(g.dir.read("ASSIGN.SYM"),
            "1\n"
            "A0 A                    Main                 V     0 \"\"                  \n");
}

}  // namespace
