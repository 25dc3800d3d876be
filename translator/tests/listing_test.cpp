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
  TempDir dir;
  Translator t{screen};
  Reports() {
    t.list = 1;
    t.lst_fp = OutStream::create((dir.path / "P.TXT").string(), true);
    t.sym_fp = OutStream::create((dir.path / "P.SYM").string(), false);
  }
  std::string listing() {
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
    char* end = digits + sizeof digits;
    EXPECT_EQ(std::string(decimal_digits(c.value, end), end), c.text);
  }
}

TEST(ListingLine, AnEmptyTextWithoutPointerAddsNothing) {
  Reports r;
  genlist_s(r.t, "A");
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
  genlist_s(r.t, " PRINT ");
  end_listing_line(r.t);
  write_listing_line(r.t);
  EXPECT_EQ(r.listing(), std::string(127, 'x') + "y PRINT \r\n");
  EXPECT_EQ(r.t.err_count, 0);
}

TEST(ListingLine, EvenAtItsCapacityTheLineEndsInItsLineEnd) {
  Reports r;
  for (int i = 0; i < kListingLineCapacity + 10; ++i) genlist_c(r.t, 'x');
  end_listing_line(r.t);
  write_listing_line(r.t);
  std::string listing = r.listing();
  EXPECT_EQ(listing.size(), static_cast<std::size_t>(kListingLineCapacity - 2) + 2);
  EXPECT_EQ(listing.substr(listing.size() - 3), "x\r\n");
}

TEST(SymbolDump, RowsExactlyAsStoredThenTheLegend) {
  Reports r;
  r.add("SPEED", 'F', "A", 0, "");
  r.add("GREETING", 'S', "", 0, "\"BUONGIORNO\"");
  r.add("START", 'P', "", 30, "", "START");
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
  for (int i = 1; i < kSymbolTableSize; ++i) r.add("N", 'V', "Z9", 0, "");
  disp_tab2(r.t, 400);
  std::string text = r.listing();
  EXPECT_EQ(text.find("LEGGENDA"), std::string::npos);
  std::string row = "Z9 N                    Main                 V     0                     \r\n";
  EXPECT_EQ(text.size(),
            std::string("\r\n\r\nSimboli utilizzati:\r\n\r\n").size() + 399 * row.size());
}

TEST(SymbolDump, WritesNothingWithoutListing) {
  Reports r;
  r.t.list = 0;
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
  gensym(r.t, r.t.usymb_idx);
  EXPECT_EQ(r.symbols(),
            "4\n"
            "A  SPEED                Main                 F     0 \"\"                  \n"
            "00 MAXVOL               Main                 C     0 \"500\"               \n"
            "00 LOOP                 Main                 L   120 \"\"                  \n"
            "A0 TOTALE_LITRI_EROGATI_X Main                 V     0 \"\"                  \n");
}

TEST(SymbolFile, CountBeyondTheTableStopsAtItsEnd) {
  Reports r;
  r.add("SPEED", 'F', "A", 0, "");
  gensym(r.t, 1000);
  std::string text = r.symbols();
  EXPECT_EQ(text.substr(0, 5), "1000\n");
}

TEST(SymbolFile, MissingFileReceivesNothing) {
  Reports r;
  r.t.sym_fp.reset();
  r.add("SPEED", 'F', "A", 0, "");
  gensym(r.t, 1);
  EXPECT_EQ(r.symbols(), "");
}

}  // namespace
