/*
 * Checks how a listing line is built and written, and how the symbol table is printed, both at the
 * end of the listing and in a symbol file of its own. A line is put together in t.lst_buf by the
 * genlist_ functions, closed by end_listing_line and sent out by write_listing_line, in that
 * order. The symbol tests fill the table in the same Translator record and let disp_tab2 or gensym
 * print it. Both outputs are real files, so a test closes the stream before it compares the bytes
 * that arrived.
 */
#include "listing.h"

#include <gtest/gtest.h>

#include <string>

#include "state.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;
using kaldo_test::TempDir;

// A state record with a listing (text mode) and a symbol file in a fresh folder.
struct Reports {
  FakeConsole screen;
  // Members are destroyed in reverse order, so t and the streams it holds go before the folder and
  // before the console it was built with.
  TempDir dir;
  Translator t{screen};
  Reports() {
    // With list at 0 the genlist_ functions add nothing, so listing has to be on before a test
    // builds a line.
    t.list = 1;
    // The last argument selects text mode: true turns an LF into CR LF on its way out, false
    // leaves it alone. Listing rows therefore end in CR LF and symbol file rows in a bare LF.
    t.lst_fp = OutStream::create((dir.path / "P.TXT").string(), true);
    t.sym_fp = OutStream::create((dir.path / "P.SYM").string(), false);
  }
  std::string listing() {
    // Closing the stream first brings bytes still held in its buffer into the file. Afterwards t
    // has no listing file, so a test calls this when its writing is done.
    t.lst_fp.reset();
    return dir.read("P.TXT");
  }
  std::string symbols() {
    t.sym_fp.reset();
    return dir.read("P.SYM");
  }
  void add(const char* id, char typ, const char* tsym, int16_t line, const char* kval,
           const char* proc = "Main") {
    kaldo_test::add_symbol(t, id, typ, tsym, line, kval, proc);
  }
};

TEST(ListingLine, AppendsCharactersTextsAndUnsignedNumbers) {
  Reports r;
  genlist_i(r.t, 10);
  genlist_s(r.t, "A0");
  genlist_c(r.t, '=');
  genlist_c(r.t, '_');
  // The largest 16-bit value; taken as signed it would be listed as -1.
  genlist_i(r.t, 65535);
  EXPECT_EQ(r.t.lst_buf.view(), "10A0=_65535");
}

// A constant whose value text is empty lists nothing; the empty text holds
// no pointer at all, which must not reach a byte copy.
TEST(ListingLine, DecimalDigitsOfEveryLength) {
  const struct {
    uint16_t value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {99, "99"}, {100, "100"}, {909, "909"},
               {1000, "1000"}, {32768, "32768"}, {65535, "65535"}};
  for (const auto& c : cases) {
    char digits[8];
    // The last digit lies just before end and the returned pointer marks the first, so the text is
    // the range between the two and needs no NUL. For 909 it runs from end - 3 to end.
    char* end = digits + sizeof digits;
    EXPECT_EQ(std::string(decimal_digits(c.value, end), end), c.text);
  }
}

TEST(ListingLine, AnEmptyTextWithoutPointerAddsNothing) {
  Reports r;
  genlist_s(r.t, "A");
  // The data pointer of this view is null, while the view of the literal in the next call points
  // at a NUL. Both have length 0.
  genlist_s(r.t, std::string_view());
  genlist_s(r.t, "");
  EXPECT_EQ(r.t.lst_buf.view(), "A");
}

TEST(ListingLine, NothingIsBuiltWithoutListing) {
  Reports r;
  r.t.list = 0;
  genlist_i(r.t, 10);
  genlist_s(r.t, "PRINT");
  genlist_c(r.t, 'x');
  // Closing the line is part of the check: with listing off it must not leave a line end in the
  // buffer.
  end_listing_line(r.t);
  EXPECT_TRUE(r.t.lst_buf.empty());
}

TEST(ListingLine, IsWrittenWithCrLfLineEnd) {
  Reports r;
  genlist_s(r.t, "10A0=_5");
  end_listing_line(r.t);
  write_listing_line(r.t);
  EXPECT_EQ(r.listing(), "10A0=_5\r\n");
}

TEST(ListingLine, LinesPast128CharactersAreWrittenWhole) {
  Reports r;
  for (int i = 0; i < 127; ++i) genlist_c(r.t, 'x');
  genlist_c(r.t, 'y');
  // These 7 characters bring the line to 127 + 1 + 7 = 135, and none of them may be lost or
  // counted as an error.
  genlist_s(r.t, " PRINT ");
  end_listing_line(r.t);
  write_listing_line(r.t);
  EXPECT_EQ(r.listing(), std::string(127, 'x') + "y PRINT \r\n");
  EXPECT_EQ(r.t.err_count, 0);
}

TEST(ListingLine, EvenAtItsCapacityTheLineEndsInItsLineEnd) {
  Reports r;
  // Offers ten characters more than the capacity. The text stops at kListingLineCapacity - 2, and
  // CR and LF bring the file to exactly kListingLineCapacity bytes.
  for (int i = 0; i < kListingLineCapacity + 10; ++i) genlist_c(r.t, 'x');
  end_listing_line(r.t);
  write_listing_line(r.t);
  std::string listing = r.listing();
  EXPECT_EQ(listing.size(), static_cast<std::size_t>(kListingLineCapacity - 2) + 2);
  EXPECT_EQ(listing.substr(listing.size() - 3), "x\r\n");
}

// Bytes of the source reach the listing line as they are: a NUL and a
// CR stay, an LF inside the line is written as CR LF like its end.
TEST(ListingLine, SourceBytesInsideTheLineAreWrittenAsTheyAre) {
  struct Case {
    std::string text, written;
  };
  // Texts with a NUL are given with their length, because a plain literal would end at the NUL: 14
  // bytes of text, 16 with CR LF. Only an LF is translated, so a CR already standing at the end
  // stays and the line closes with CR CR LF.
  const Case cases[] = {
      {std::string("10 PRINT \"A\0B\"", 14), std::string("10 PRINT \"A\0B\"\r\n", 16)},
      {"10 PRINT \"A\rB\" and more text", "10 PRINT \"A\rB\" and more text\r\n"},
      {"10 PRINT \"A\nB\" and more text", "10 PRINT \"A\r\nB\" and more text\r\n"},
      {"10 PRINT \"ENDING IN CR\"\r", "10 PRINT \"ENDING IN CR\"\r\r\n"},
      {"20", "20\r\n"},
      {"", "\r\n"},
  };
  for (const Case& c : cases) {
    Reports r;
    genlist_s(r.t, c.text);
    end_listing_line(r.t);
    write_listing_line(r.t);
    EXPECT_EQ(r.listing(), c.written);
  }
}

// A string constant next to the line's limit is cut there, its LF kept.
TEST(ListingLine, AStringConstantAtTheLimitIsCutBeforeTheLineEnd) {
  // The text limit is kListingLineCapacity - 2. Starting 40 before the capacity the constant fits
  // whole, starting 20 before it keeps its first 18 bytes, and starting 3 before it only the
  // opening quote is left.
  for (std::size_t before : {kListingLineCapacity - 40, kListingLineCapacity - 20, kListingLineCapacity - 3}) {
    Reports r;
    genlist_s(r.t, std::string(static_cast<std::size_t>(before), 'x'));
    genlist_s(r.t, "\"A STRING CONSTANT OF 30 BYTES\"");
    end_listing_line(r.t);
    write_listing_line(r.t);
    std::string text = r.listing();
    std::string line = std::string(static_cast<std::size_t>(before), 'x') + "\"A STRING CONSTANT OF 30 BYTES\"";
    line.resize(std::min<std::size_t>(line.size(), kListingLineCapacity - 2));
    EXPECT_EQ(text, line + "\r\n") << before;
  }
}

// Many lines in a row: their ends fall at every place of the output's
// buffer, which is written out as it fills.
TEST(ListingLine, LinesAcrossTheOutputBufferArriveWhole) {
  Reports r;
  std::string expected;
  for (int i = 0; i < 4000; ++i) {
    // Lengths change from line to line, with 0 to 60 letters after the number, so the line ends
    // drift over the buffer positions and a CR can be parted from its LF by a flush.
    std::string text = std::to_string(i * 10) + std::string(static_cast<std::size_t>(i % 61), 'k');
    // genlist_s appends, so each line has to start from an empty buffer.
    r.t.lst_buf.clear();
    genlist_s(r.t, text);
    end_listing_line(r.t);
    write_listing_line(r.t);
    expected += text + "\r\n";
  }
  EXPECT_EQ(r.listing(), expected);
}

TEST(SymbolDump, RowsExactlyAsStoredThenTheLegend) {
  Reports r;
  r.add("SPEED", 'F', "A", 0, "");
  r.add("GREETING", 'S', "", 0, "\"BUONGIORNO\"");
  r.add("START", 'P', "", 30, "", "START");
  // Three symbols are stored while 400 is passed; unused slots give no rows. A row has the short
  // name in 2 columns, name and procedure in 20 each, the type, the line number right-aligned in 5
  // and the value in 20. Missing texts stay blank here, unlike in the symbol file.
  disp_tab2(r.t, 400);
  EXPECT_EQ(r.listing(),
            "\r\n\r\nSimboli utilizzati:\r\n\r\n"
            "A  SPEED                Main                 F     0                     \r\n"
            "   GREETING             Main                 S     0 \"BUONGIORNO\"        \r\n"
            "   START                START                P    30                     \r\n"
            "\r\nLEGGENDA: V=variab; C=cost.num; S=cost.stringa; L=etichetta\r\n");
}

TEST(SymbolDump, EmptyTableGivesHeadingAndLegend) {
  Reports r;
  disp_tab2(r.t, 400);
  EXPECT_EQ(r.listing(),
            "\r\n\r\nSimboli utilizzati:\r\n\r\n"
            "\r\nLEGGENDA: V=variab; C=cost.num; S=cost.stringa; L=etichetta\r\n");
}

TEST(SymbolDump, FullTableEndsAfterItsLastRowWithoutLegend) {
  Reports r;
  // Counting from 1 adds one symbol less than kSymbolTableSize, because the first one goes into
  // us_tab[1] and slot 0 is not filled.
  for (int i = 1; i < kSymbolTableSize; ++i) r.add("N", 'V', "Z9", 0, "");
  disp_tab2(r.t, 400);
  std::string text = r.listing();
  EXPECT_EQ(text.find("LEGGENDA"), std::string::npos);
  std::string row = "Z9 N                    Main                 V     0                     \r\n";
  // All rows are alike, so the total length proves their number: the heading plus 399 rows and
  // nothing after them.
  EXPECT_EQ(text.size(),
            std::string("\r\n\r\nSimboli utilizzati:\r\n\r\n").size() + 399 * row.size());
}

TEST(SymbolDump, WritesNothingWithoutListing) {
  Reports r;
  r.t.list = 0;
  // A stored symbol makes sure that the empty result comes from list being 0 and not from an empty
  // table.
  r.add("SPEED", 'F', "A", 0, "");
  disp_tab2(r.t, 400);
  EXPECT_EQ(r.listing(), "");
}

TEST(SymbolFile, RunWithoutSymbolsWritesTheCountAlone) {
  Reports r;
  gensym(r.t, r.t.usymb_idx);
  EXPECT_EQ(r.symbols(), "0\n");
}

TEST(SymbolFile, RowsFillMissingNamesAndValues) {
  Reports r;
  r.add("SPEED", 'F', "A", 0, "");
  r.add("MAXVOL", 'C', "", 0, "\"500\"");
  r.add("LOOP", 'L', "", 120, "");
  r.add("TOTALE_LITRI_EROGATI_X", 'V', "A0", 0, "");
  // usymb_idx has followed the four additions and becomes the count on the first line. A missing
  // short name is written as 00 and an empty value as a pair of quotes.
  gensym(r.t, r.t.usymb_idx);
  EXPECT_EQ(r.symbols(),
            "4\n"
            "A  SPEED                Main                 F     0 \"\"                  \n"
            "00 MAXVOL               Main                 C     0 \"500\"               \n"
            "00 LOOP                 Main                 L   120 \"\"                  \n"
            "A0 TOTALE_LITRI_EROGATI_X Main                 V     0 \"\"                  \n");
}

// Values and names are written as their bytes: a NUL or a quote inside
// stays; names longer than their column are written whole, negative line
// numbers right-aligned as any other.
TEST(SymbolFile, RowsKeepEveryByteOfTheirTexts) {
  Reports r;
  kaldo_test::add_symbol(r.t, "NUL", 'S', "", 0, "");
  // The value is set directly with its length of 5, since the const char* parameter of add cannot
  // carry a text past its NUL.
  r.t.us_tab[1].kval = std::string_view("\"A\0B\"", 5);
  r.add("QUOTES", 'S', "", 0, "\"SAID \"\"NO\"\"\"");
  r.add("A_NAME_OF_TWENTY_NINE_LETTERS", 'V', "B1", -5, "", "A_PROCEDURE_OF_TWENTY_NINE_XX");
  // With its sign this number takes 6 characters, one more than the column, so the row grows
  // instead of losing a digit.
  r.add("LOW", 'L', "", -12345, "\"A VALUE OF FORTY CHARACTERS, QUOTES IN\"");
  r.add("TOP", 'L', "", 32767, "\"A VALUE OF 21 BYTES\"");
  gensym(r.t, r.t.usymb_idx);
  EXPECT_EQ(r.symbols(),
            "5\n"
            "00 NUL                  Main                 S     0 " + std::string("\"A\0B\"", 5) + "               \n"
            "00 QUOTES               Main                 S     0 \"SAID \"\"NO\"\"\"       \n"
            "B1 A_NAME_OF_TWENTY_NINE_LETTERS A_PROCEDURE_OF_TWENTY_NINE_XX V    -5 \"\"                  \n"
            "00 LOW                  Main                 L -12345 \"A VALUE OF FORTY CHARACTERS, QUOTES IN\"\n"
            "00 TOP                  Main                 L 32767 \"A VALUE OF 21 BYTES\"\n");
}

TEST(SymbolFile, CountBeyondTheTableStopsAtItsEnd) {
  Reports r;
  r.add("SPEED", 'F', "A", 0, "");
  // The first line repeats the count as it was passed, 1000, even though the table has fewer
  // slots.
  gensym(r.t, 1000);
  std::string text = r.symbols();
  EXPECT_EQ(text.substr(0, 5), "1000\n");
}

TEST(SymbolFile, MissingFileReceivesNothing) {
  Reports r;
  // The constructor has already created P.SYM, so the file exists and reads as empty when gensym
  // has no stream to write to.
  r.t.sym_fp.reset();
  r.add("SPEED", 'F', "A", 0, "");
  gensym(r.t, 1);
  EXPECT_EQ(r.symbols(), "");
}

}  // namespace
