// The bundled example (examples/PUMP.TME with its included files and the
// shipped keyword file) translated as the README's first command does.
// Expected line numbers and bytes are counted from the example's source
// and the codes of examples/KALDO.OVL.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_form.h"
#include "test_support.h"

namespace {

using kaldo_test::RunResult;
using kaldo_test::TempDir;
using kaldo_test::kTrailer;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// One numbered program line as it stands in a .TMA or .TMX file, without its length byte and its
// closing CR.
struct Record {
  uint16_t line;
  Bytes tokens;  // between the line number and the CR
};

// Splits a program file into records and its trailer; a malformed record
// fails the test.
std::vector<Record> numbered_records_of(const std::string& file, std::string* trailer) {
  std::vector<Record> out;
  EXPECT_GE(file.size(), kTrailer);
  // The trailer has a fixed size, so the records are what lies before it; they carry no count of
  // their own.
  std::size_t end = file.size() - kTrailer;
  std::size_t i = 0;
  while (i < end) {
    std::size_t n = static_cast<unsigned char>(file[i]);
    // The length byte, two bytes of line number and the CR make 4, a record without tokens.
    EXPECT_GE(n, 4u) << "record at " << i;
    EXPECT_LE(n, 127u) << "record at " << i;
    // Stops the walk, since a length of 0 would never move on, one below 4 would turn the token
    // range backwards, and one past the end would read the trailer as a record.
    if (n < 4 || i + n > end) {
      ADD_FAILURE() << "record at " << i << " runs past the records";
      break;
    }
    EXPECT_EQ(file[i + n - 1], '\r') << "record at " << i;
    Record r;
    r.line = static_cast<uint16_t>(static_cast<unsigned char>(file[i + 1]) |
                                   static_cast<unsigned char>(file[i + 2]) << 8);
    // From after the line number up to, but not including, the CR: n - 4 bytes.
    r.tokens.assign(file.begin() + static_cast<long>(i) + 3,
                    file.begin() + static_cast<long>(i + n) - 1);
    out.push_back(r);
    i += n;
  }
  *trailer = file.substr(end);
  return out;
}

// The trailer is one block of 130 bytes written three times. In the block a 01 and ten FF fill
// bytes 0 to 10, the time text 11 to 35, a NUL 36 and fifty FF 37 to 86; the bytes after that are
// not checked.
void expect_trailer(const std::string& trailer) {
  ASSERT_EQ(trailer.size(), kTrailer);
  std::string block = trailer.substr(0, 130);
  EXPECT_EQ(trailer.substr(130, 130), block);
  EXPECT_EQ(trailer.substr(260, 130), block);
  EXPECT_EQ(block.substr(0, 11), "\x01" + std::string(10, '\xFF'));
  // The layout of asctime, 25 characters with its line end, except that the day must be two digits
  // where asctime would pad with a blank. The time itself changes from run to run, so only its
  // form is tested.
  static const std::regex kTimeForm(
      "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n");
  EXPECT_TRUE(std::regex_match(block.substr(11, 25), kTimeForm)) << block.substr(11, 25);
  EXPECT_EQ(block[36], '\0');
  EXPECT_EQ(block.substr(37, 50), std::string(50, '\xFF'));
}

// Lines must rise by 10 without a gap: 115 records from 10 end at 1150, and 29 from 18000 end at
// 18280.
void expect_numbered_from(const std::vector<Record>& records, uint16_t first) {
  for (std::size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(records[i].line, first + 10 * i) << "record " << i;
}

// Names, digits and quoted strings stand in a record as plain characters; this turns them into
// bytes that can be joined with token codes.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives null when the line is absent. The pointer leads into the caller's vector and lasts only as
// long as that stays unchanged.
const Record* find_line(const std::vector<Record>& records, uint16_t line) {
  for (const Record& r : records)
    if (r.line == line) return &r;
  return nullptr;
}

// The example folder as CMake copies it next to the program.
struct Example {
  TempDir dir;
  Example() {
    // The translator writes its outputs beside the source, so it works on a copy. The folder must
    // hold plain files only, because copy_file fails on a directory.
    for (const auto& entry : fs::directory_iterator(fs::path(KALDO_SOURCE_DIR) / "examples"))
      fs::copy_file(entry.path(), dir.path / entry.path().filename());
  }
};

// The example is translated once for the whole suite. The tests only read the shared folder and
// result, so they pass in any order; one that changed a file would break the others.
class BundledExample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    example_ = new Example;
    // Needs the folder copied by the line before it, so the two must stay in this order.
    run_ = new RunResult(kaldo_test::run_kaldo_process(example_->dir, "PUMP /l"));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete example_;
  }
  std::string read(const std::string& name) { return example_->dir.read(name); }
  // Static because the suite's set-up runs before a test object exists.
  static Example* example_;
  static RunResult* run_;
};

Example* BundledExample::example_ = nullptr;
RunResult* BundledExample::run_ = nullptr;

TEST_F(BundledExample, TranslatesWithoutErrors) {
  EXPECT_EQ(run_->code, 0) << run_->screen;
  EXPECT_NE(run_->screen.find("Passata #1 completata\n"), std::string::npos);
  EXPECT_NE(run_->screen.find("Passata #2 completata\n"), std::string::npos);
  EXPECT_NE(run_->screen.find("\nProcesso terminato - errori totali 0\n"), std::string::npos);
  // The closing line spells "errori" in lower case, so it does not trip this search.
  EXPECT_EQ(run_->screen.find("Errore"), std::string::npos) << run_->screen;
}

TEST_F(BundledExample, FirstPageRecordsRunFrom10To1150) {
  std::string trailer;
  std::vector<Record> page1 = numbered_records_of(read("PUMP.TMA"), &trailer);
  ASSERT_EQ(page1.size(), 115u);
  expect_numbered_from(page1, 10);
  expect_trailer(trailer);
  // The PAGE message gives the size of the first file without its trailer.
  std::size_t size = read("PUMP.TMA").size() - kTrailer;
  char message[64];
  // The same size twice, in lower-case hex and in decimal: 1000 bytes would read "3e8H 1000D".
  std::snprintf(message, sizeof message, "Seconda pagina a %zxH %zuD\n", size, size);
  EXPECT_NE(run_->screen.find(message), std::string::npos) << run_->screen;
}

// The lines after PAGE go to the .TMX file and start again at 18000, with a trailer of their own.
TEST_F(BundledExample, SecondPageRecordsRunFrom18000To18280) {
  std::string trailer;
  std::vector<Record> page2 = numbered_records_of(read("PUMP.TMX"), &trailer);
  ASSERT_EQ(page2.size(), 29u);
  expect_numbered_from(page2, 18000);
  expect_trailer(trailer);
  EXPECT_EQ(page2.back().tokens, Bytes{0x90});  // End
}

// The source text is there only for the failure message; line and tokens are what is compared.
struct KnownRecord {
  const char* source;
  uint16_t line;
  Bytes tokens;
};

TEST_F(BundledExample, KnownRecordsHoldTheirTokens) {
  std::string trailer;
  std::vector<Record> records = numbered_records_of(read("PUMP.TMA"), &trailer);
  std::vector<Record> page2 = numbered_records_of(read("PUMP.TMX"), &trailer);
  // Both pages can share one list, since their line numbers do not overlap.
  records.insert(records.end(), page2.begin(), page2.end());
  const std::vector<KnownRecord> known = {
      {"CLEAR", 10, {0x95}},
      {"GOSUB #procedure ResetPumps ResetPumps", 20, join({{0x83}, text("450")})},
      {"If Result <> LinkOk Then GOTO Fault", 30,
       join({{0x89}, text("A5"), {0xF1}, text("0"), {0x8A, 0x82}, text("330")})},
      {"If Result = ErrTimeout Then GOTO WaitCard", 80,
       join({{0x89}, text("A5"), {0xF5, 0x2D}, text("3"), {0x8A, 0x82}, text("70")})},
      {"Litres = #procedure Deliver Delivered / Centilitres", 250,
       join({text("A1"), {0xF5}, text("B4"), {0xE7}, text("100")})},
      {"Due = Litres * PricePerLitre", 260,
       join({text("A2"), {0xF5}, text("A1"), {0xE2}, text("1.859")})},
      {"WAIT _ShortPause", 310, {0x97, 0x5F, 0x05, 0x00}},
      {"UPLINE LEFT(Line1$ + Blank, LineWidth)", 370,
       join({{0xFE, 0x81, 0xB2, 0xE0},
             text("A8$"),
             {0xE3},
             text("\"" + std::string(20, ' ') + "\""),
             text(",20)")})},
      {"FOR Pump = FirstPump TO LastPump", 450,
       join({{0x85}, text("C"), {0xF5}, text("1"), {0x86}, text("2")})},
      {"If Vol >= Limit Then GOTO Stopped", 1050,
       join({{0x89}, text("A"), {0xEF}, text("B5"), {0x8A, 0x82}, text("1120")})},
      {"Net = Due / (1 + VatRate)", 18000,
       join({text("B7"), {0xF5}, text("A2"), {0xE7, 0xE0}, text("1"), {0xE3}, text("0.22)")})},
      {"ON Key - ASC(\"0\") GOSUB _SvcPumps, _SvcClock, _SvcLink", 18180,
       join({{0x91},
             text("B"),
             {0xE5, 0xAF, 0xE0},
             text("\"0\")"),
             {0x83, 0x5F, 0x18, 0x47},
             text(","),
             {0x5F, 0x2C, 0x47},
             text(","),
             {0x5F, 0x4A, 0x47}})},
  };
  for (const KnownRecord& k : known) {
    const Record* r = find_line(records, k.line);
    // Fatal, because the next line reads through the pointer.
    ASSERT_NE(r, nullptr) << k.source;
    EXPECT_EQ(r->tokens, k.tokens) << k.line << " " << k.source;
  }
}

TEST_F(BundledExample, SymbolReportListsEveryDeclaration) {
  std::string sym = read("PUMP.SYM");
  // The report opens with the number of symbols on a line of its own, hence one line end more than
  // rows: 98 for 97.
  ASSERT_EQ(sym.substr(0, 3), "97\n");
  std::size_t rows = 0;
  for (char c : sym) rows += c == '\n';
  EXPECT_EQ(rows, 98u);
  const char* const known_rows[] = {
      "00 Welcome              Main                 S     0 \"     BENVENUTI\"    \n",
      "00 PricePerLitre        Main                 C     0 \"1.859\"             \n",
      "A  Vol                  Main                 F     0 \"\"                  \n",
      "A5 Result               Main                 V     0 \"\"                  \n",
      "00 ErrTimeout           Main                 C     0 \"-3\"                \n",
      "00 MainLoop             Main                 L    40 \"\"                  \n",
      "00 ResetPumps           ResetPumps           P   450 \"\"                  \n",
      "B4 Delivered            Deliver              V     0 \"\"                  \n",
      "00 SvcLink              Service              L 18250 \"\"                  \n",
  };
  for (const char* row : known_rows) EXPECT_NE(sym.find(row), std::string::npos) << row;
}

TEST_F(BundledExample, ListingShowsTheProgramAndTheInclusion) {
  std::string listing = read("PUMP.TXT");
  EXPECT_EQ(listing.substr(0, 12), "10 CLEAR \r\n2");
  EXPECT_NE(listing.find(
                "\r\n\r\n'* * * * * inclusione file \"DISPLAY.TMC\" * * * * *\r\n\r\n370 UPLINE "),
            std::string::npos);
  // After the included file the main source goes on at 450, with names and constants already
  // replaced: Pump, FirstPump and LastPump are listed as C, 1 and 2.
  EXPECT_NE(listing.find("440 RETURN \r\n\r\n'#ENDINCLUDE\r\n\r\n450 FOR C=1 TO 2\r\n"),
            std::string::npos);
  // The same three line numbers that the token record holds in binary are listed here in decimal.
  EXPECT_NE(listing.find("18180 ON B- ASC (\"0\") GOSUB _18200,_18220,_18250\r\n"),
            std::string::npos);
  EXPECT_EQ(listing.find("Processo terminato"), std::string::npos);
  // Both pages are in one listing, so its last line is the END of the second.
  EXPECT_EQ(listing.substr(listing.size() - 12), "18280 END \r\n");
}

}  // namespace
