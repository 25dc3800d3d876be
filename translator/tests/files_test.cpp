/*
 * Checks the file layer from the bottom up: the search for LF in blocks, line reading through
 * InStream, writing through OutStream, and opening files by names in any letter case. Where a fast
 * form and a plain form exist, both get the same input and must give the same answer. The reading
 * tests take one text by two routes and compare the lines, and the writing tests send pieces to a
 * temporary file, close it and compare its bytes with an expected text built character by
 * character. Opening is tried on real files, folders and links in a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "case_names.h"
#include "platform/files.h"
#include "platform/line_blocks.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// ---- The search for LF 16 bytes at a time, and its plain form ----------

std::vector<unsigned char> block_of(const std::string& text) {
  // The filler 'x' keeps the bytes behind a short text from counting as LF. A text longer than a
  // block is cut to kLineBlock bytes.
  std::vector<unsigned char> block(kLineBlock, 'x');
  std::memcpy(block.data(), text.data(), text.size() < kLineBlock ? text.size() : kLineBlock);
  return block;
}

// Bit i of bits stands for byte i of the block, so LFs at places 2 and 9 give (1u << 2) | (1u <<
// 9).
struct LfBitsCase {
  const char* name;
  std::string block;
  uint32_t bits;
};

// GoogleTest finds this by argument lookup and prints the case name in messages instead of the raw
// bytes of the struct.
void PrintTo(const LfBitsCase& c, std::ostream* os) { *os << c.name; }

class LfBits : public ::testing::TestWithParam<LfBitsCase> {};

TEST_P(LfBits, BothFormsMarkEveryLf) {
  std::vector<unsigned char> block = block_of(GetParam().block);
  EXPECT_EQ(lf_bits_plain(block.data()), GetParam().bits);
  EXPECT_EQ(lf_bits(block.data()), GetParam().bits);
  char copy[kLineBlock];
  // The copying form has two results to check: the same mask as the others, and a whole block
  // copied even when it holds an LF.
  EXPECT_EQ(copy_block_lf_bits(copy, block.data()), GetParam().bits);
  EXPECT_EQ(std::memcmp(copy, block.data(), kLineBlock), 0);
}

// 0x8a is LF with its top bit set, and 0x0b and 0x09 are its neighbours, so a compare that drops
// the top bit or tests a range would fail. Texts with NUL bytes pass their length, because the
// constructor from a plain literal stops at the first NUL.
const LfBits::ParamType kBlocksLfBitsCases[] = {
    LfBitsCase{"NoLf", "abcdefghijklmnop", 0},
                        LfBitsCase{"FirstByte", "\nbcdefghijklmnop", 1u},
                        LfBitsCase{"LastByte", "abcdefghijklmno\n", 1u << 15},
                        LfBitsCase{"Two", "ab\ncdefgh\nijklmn", (1u << 2) | (1u << 9)},
                        LfBitsCase{"CrAndHighBytesAreNotLf", std::string("\r\x8a\x0b\x09\xff", 5), 0},
                        LfBitsCase{"NulBytesAreNotLf", std::string("\0\0\n", 3), 1u << 2}
};
INSTANTIATE_TEST_SUITE_P(
    Blocks, LfBits, ::testing::ValuesIn(kBlocksLfBitsCases),
    kaldo_test::case_name<LfBitsCase>);

// The text is 81 bytes with its one LF at place 40. The result is the place of the LF, or the
// limit itself when no LF lies before it, so a caller must compare the result with the limit.
TEST(FindLf, StopsAtTheLimitAndIgnoresAnLfPastIt) {
  std::string text = std::string(40, 'a') + "\n" + std::string(40, 'b');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  EXPECT_EQ(find_lf(p, text.size()), 40u);
  EXPECT_EQ(find_lf(p, 40), 40u);   // the LF is just past the limit
  // Blocks of 16 cover places 0 to 31, and the next one spans 32 to 47 and so contains the LF at
  // 40. The answer must still be cut back to 33.
  EXPECT_EQ(find_lf(p, 33), 33u);   // found in the block read past the limit
  EXPECT_EQ(find_lf(p + 41, 40), 40u);
  EXPECT_EQ(find_lf(p, 0), 0u);
}

// Both forms copy exactly n bytes and see an LF at any place; the bytes
// around the copy are neither read as part of it nor written.
TEST(CopyLfFree, BothFormsCopyExactlyAndSeeAnLfAnywhere) {
  using Copy = bool (*)(char*, const unsigned char*, std::size_t);
  // Both functions are called through one pointer type, so the fast and the plain form go through
  // exactly the same lengths and LF places.
  for (Copy copy : {Copy{copy_lf_free}, Copy{copy_lf_free_plain}}) {
    // Lengths begin at one full block and end one byte past five blocks, which covers whole blocks
    // as well as every size of remainder. Shorter copies are not tried here.
    for (std::size_t n = kLineBlock; n <= 5 * kLineBlock + 1; ++n) {
      for (std::size_t lf_at = 0; lf_at <= n; ++lf_at) {  // lf_at == n: none
        std::vector<unsigned char> from(n + 2, 'a');
        from[0] = '\n';  // before the text: not part of it
        from[n + 1] = '\n';  // after it
        // Neighbouring letters differ, so a copy shifted by one byte or with a tail written to the
        // wrong place shows up in the comparison.
        for (std::size_t i = 1; i <= n; ++i) from[i] = static_cast<unsigned char>('a' + i % 26);
        if (lf_at < n) from[1 + lf_at] = '\n';
        std::string to(n + 2, '#');
        bool free = copy(to.data() + 1, from.data() + 1, n);
        // True means that no LF was seen. The copy is compared in both cases, so finding an LF
        // early must not cut the copying short.
        EXPECT_EQ(free, lf_at == n) << "n " << n << " lf at " << lf_at;
        EXPECT_EQ(to.substr(1, n), std::string(from.begin() + 1, from.begin() + 1 + static_cast<long>(n)));
        EXPECT_EQ(to[0], '#');
        EXPECT_EQ(to[n + 1], '#');
      }
    }
  }
}

// ---- InStream: lines read with read_line and take_line_into ------------

// Takes lines with take_line_into as get_line does, falling back to
// read_line when one does not fit.
std::vector<std::string> lines_taken(InStream& in, std::size_t most) {
  std::vector<std::string> lines;
  char field[512 + kLineBlock];
  // The bound of 100 rounds ends the loop if a stream stops moving forward, so the test then fails
  // instead of hanging.
  for (int guard = 0; guard < 100 && in.peek() != EOF; ++guard) {
    // A return of 0 while peek still shows a character means that the line is longer than most. It
    // is then still unread, and read_line takes it whole.
    std::size_t n = in.take_line_into(field, most);
    lines.push_back(n != 0 ? std::string(field, n) : std::string(in.read_line()));
  }
  return lines;
}

struct InStreamLineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const InStreamLineCase& c, std::ostream* os) { *os << c.name; }

class InStreamLines : public ::testing::TestWithParam<InStreamLineCase> {};

// The text is read once with read_line alone and once with take_line_into and its fallback, and
// both must give the listed lines.
TEST_P(InStreamLines, TakeLineIntoGivesWhatReadLineGives) {
  auto by_read = InStream::from_bytes(GetParam().bytes);
  std::vector<std::string> read;
  // An empty view marks the end. It can't be mistaken for an empty line, since that still holds
  // its LF. The views own no text, so each is copied into a string.
  for (std::string_view line = by_read->read_line(); !line.empty(); line = by_read->read_line())
    read.emplace_back(line);
  EXPECT_EQ(read, GetParam().lines);
  auto by_take = InStream::from_bytes(GetParam().bytes);
  EXPECT_EQ(lines_taken(*by_take, 510), GetParam().lines);
  // The count must include the lines that came through the read_line fallback as well as those
  // taken into the field.
  EXPECT_EQ(by_take->lines_read(), GetParam().lines.size());
  by_take->rewind();  // the same lines again after a rewind
  EXPECT_EQ(lines_taken(*by_take, 510), GetParam().lines);
}

// The line is n + 1 characters long, because the LF counts. With a limit of 510, a_line(509) just
// fits and a_line(510) goes to the fallback.
std::string a_line(std::size_t n) { return std::string(n, 'a') + "\n"; }

// "\x1A" stands apart from the "ef" after it because a hex escape takes in every hex digit that
// follows, and e and f are hex digits. Ctrl-Z ends the text wherever it stands, and what was read
// before it on that line still counts as a line.
const InStreamLines::ParamType kTextsInStreamLinesCases[] = {
    InStreamLineCase{"Empty", "", {}},
    InStreamLineCase{"LastLineWithoutLf", "ab\ncd", {"ab\n", "cd"}},
    InStreamLineCase{"OnlyLf", "\n\n", {"\n", "\n"}},
    InStreamLineCase{"CrLfBecomesLfLoneCrStays", "a\r\nb\rc\r\n", {"a\n", "b\rc\n"}},
    InStreamLineCase{"CtrlZInTheMiddleEndsTheFile", "ab\ncd\x1A" "ef\n", {"ab\n", "cd"}},
    InStreamLineCase{"CtrlZAfterAnLf", "ab\n\x1A" "ef\n", {"ab\n"}},
    InStreamLineCase{"NulBytesStay", std::string("a\0b\n\0\n", 6),
             {std::string("a\0b\n", 4), std::string("\0\n", 2)}},
    InStreamLineCase{"AroundTheBlockSize", a_line(14) + a_line(15) + a_line(16) + a_line(31) + a_line(32),
             {a_line(14), a_line(15), a_line(16), a_line(31), a_line(32)}},
    InStreamLineCase{"AtTheLimit", a_line(509) + a_line(510) + a_line(511) + std::string(600, 'b'),
             {a_line(509), a_line(510), a_line(511), std::string(600, 'b')}},
    InStreamLineCase{"LastLineOf510WithoutLf", std::string(510, 'c'), {std::string(510, 'c')}}
};
INSTANTIATE_TEST_SUITE_P(
    Texts, InStreamLines, ::testing::ValuesIn(kTextsInStreamLinesCases),
    kaldo_test::case_name<InStreamLineCase>);

// A line that does not fit must leave the stream as it was: same next character, same line count.
// The return value 0 also stands for the end of the text, so peek is what tells the two apart.
TEST(InStream, TakeLineIntoLeavesALongerLineUnread) {
  auto in = InStream::from_bytes(a_line(20) + "x\n");
  char field[512 + kLineBlock];
  EXPECT_EQ(in->take_line_into(field, 20), 0u);  // 21 characters with the LF
  EXPECT_EQ(in->lines_read(), 0u);
  EXPECT_EQ(in->peek(), 'a');
  EXPECT_EQ(in->take_line_into(field, 21), 21u);
  EXPECT_EQ(in->peek(), 'x');
  EXPECT_EQ(in->take_line_into(field, 21), 2u);
  EXPECT_EQ(in->take_line_into(field, 21), 0u);  // the end
  EXPECT_EQ(in->lines_read(), 2u);
}

// Mixes single characters with whole lines. A character taken with getc is missing from the next
// line, so "&b\n" reads on as "b\n", while one put back with ungetc is part of it again.
TEST(InStream, LineAfterAGetcUngetcIsWhole) {
  auto in = InStream::from_bytes("a\n&b\nc\n");
  char field[512 + kLineBlock];
  EXPECT_EQ(in->take_line_into(field, 510), 2u);
  EXPECT_EQ(in->getc(), '&');
  EXPECT_EQ(in->read_line(), "b\n");
  int c = in->getc();
  in->ungetc(c);
  EXPECT_EQ(in->take_line_into(field, 510), 2u);
  EXPECT_EQ(std::string(field, 2), "c\n");
  EXPECT_EQ(in->read_line(), "");
}

// A caller that looks at the next character to see whether a line goes on gets an LF at the end
// and needs no test for EOF. The three texts end by being empty, by lacking a last LF and by
// Ctrl-Z.
TEST(InStream, PeekOrLfGivesLfAtTheEnd) {
  for (const char* text : {"", "a", "\x1A" "b"}) {
    auto in = InStream::from_bytes(text);
    in->read_line();
    EXPECT_EQ(in->peek_or_lf(), '\n') << ::testing::PrintToString(std::string(text));
    EXPECT_EQ(in->peek(), EOF);
  }
  auto in = InStream::from_bytes("&x\n");
  EXPECT_EQ(in->peek_or_lf(), '&');
  in->close();
  EXPECT_EQ(in->peek_or_lf(), '\n');
}

// With a size of 5 a call gives at most 4 characters and the terminator, so "cdefgh\n" arrives as
// "cdef" and "gh\n". The length is returned, which keeps a text that starts with NUL apart from
// the end.
TEST(InStream, GetsReadsAsFgets) {
  std::string text = std::string("ab\ncdefgh\n\0x\n", 13) + "tail";
  auto in = InStream::from_bytes(text);
  char buf[8];
  std::vector<std::string> got;
  while (std::size_t n = in->gets(buf, 5)) {
    got.emplace_back(buf, n);
    EXPECT_EQ(buf[n], '\0');
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ab\n", "cdef", "gh\n", std::string("\0x\n", 3), "tail"}));
  EXPECT_EQ(buf[0], '\0');  // at the end: an empty text
  in->rewind();
  EXPECT_EQ(in->gets(buf, 1), 0u);  // room for the terminator only
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(in->gets(buf, 0), 0u);
  // The calls with sizes 1 and 0 took nothing from the stream, so the first line is still whole:
  // "ab\n", 3 characters.
  EXPECT_EQ(in->gets(buf, sizeof buf), 3u);
}

TEST(InStream, NothingIsReadAfterClose) {
  auto in = InStream::from_bytes("a\n");
  in->close();
  char field[512 + kLineBlock];
  EXPECT_EQ(in->take_line_into(field, 510), 0u);
  EXPECT_EQ(in->read_line(), "");
  EXPECT_EQ(in->peek(), EOF);
}

// ---- OutStream: text-mode writing -------------------------------------

// Each LF as CR LF, every other byte as it is.
std::string crlf(const std::string& text) {
  // This is the expected result in its simplest form. A CR already in the text is not merged:
  // "\r\n" becomes "\r\r\n".
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The file written by a text-mode stream given the pieces in turn.
using WriteMember = void (OutStream::*)(const char*, std::size_t);

void write_text(OutStream& out, const char* bytes, std::size_t n) { out.write(bytes, n); }

// A null member pointer selects write through write_text; otherwise the given member is called for
// each piece. All pieces go to one stream in turn, so each starts where the one before left the
// buffer.
std::string written_in_text_mode(const std::vector<std::string>& pieces, WriteMember write = nullptr) {
  kaldo_test::TempDir dir;
  std::string path = (dir.path / "OUT.TXT").string();
  auto out = OutStream::create(path, true);
  for (const std::string& piece : pieces) {
    if (write)
      ((*out).*write)(piece.data(), piece.size());
    else
      write_text(*out, piece.data(), piece.size());
  }
  // The stream buffers its output, so the file is read back after a successful close.
  EXPECT_TRUE(out->close());
  return kaldo_test::read_file(path);
}

// The large cases are made when they run: every test process registers
// them all, and most run none of them.
struct TextWriteCase {
  const char* name;
  std::vector<std::string> given;
  std::vector<std::string> (*make)() = nullptr;
  // A case with make builds its pieces on each call, and given is then ignored.
  std::vector<std::string> pieces() const { return make ? make() : given; }
};

void PrintTo(const TextWriteCase& c, std::ostream* os) { *os << c.name; }

class TextModeWrite : public ::testing::TestWithParam<TextWriteCase> {};

TEST_P(TextModeWrite, EveryLfBecomesCrLf) {
  const std::vector<std::string> pieces = GetParam().pieces();
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  EXPECT_EQ(written_in_text_mode(pieces), crlf(all));
}

// write_line is write for any text, lines or not.
TEST_P(TextModeWrite, WriteLineGivesWhatWriteGives) {
  const std::vector<std::string> pieces = GetParam().pieces();
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  EXPECT_EQ(written_in_text_mode(pieces, &OutStream::write_line), crlf(all));
}

// Every lf_every-th character is an LF and the others run through the alphabet: text_of(5, 2) is
// "a\nc\ne". With lf_every 0 there is no LF, and testing for 0 first avoids a division by zero.
std::string text_of(std::size_t n, std::size_t lf_every) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (lf_every != 0 && i % lf_every == lf_every - 1) ? '\n' : 'a' + static_cast<char>(i % 26);
  return text;
}

// Writes of every length up to three blocks, with LFs at every place.
std::vector<std::string> pieces_of_every_length() {
  std::vector<std::string> pieces;
  for (std::size_t n = 0; n <= 3 * kLineBlock + 1; ++n)
    for (std::size_t every : {0, 1, 2, 7, 15, 16, 17}) pieces.push_back(text_of(n, every));
  // One LF at the end, two there, one just before the last block.
  for (std::size_t n = 1; n <= 3 * kLineBlock + 1; ++n) {
    pieces.push_back(std::string(n - 1, 'b') + "\n");
    if (n >= 2) pieces.push_back(std::string(n - 2, 'c') + "\n\n");
    // For n = 40 the places are 39 - 16 = 23, just before the last 16 bytes, and 20, the middle.
    // The min keeps the unsigned difference from wrapping for short texts, where the first place
    // becomes 0.
    for (std::size_t lf_at : {n - 1 - std::min(n - 1, kLineBlock), n / 2}) {
      std::string text(n, 'd');
      text[lf_at] = '\n';
      pieces.push_back(text);
      text.back() = '\n';
      pieces.push_back(text);
    }
  }
  return pieces;
}

// count lines of 0 .. most - 1 characters in turn, each ending in its only LF.
std::vector<std::string> lines_of_lengths_up_to(std::size_t most, std::size_t count) {
  std::vector<std::string> lines;
  // With most = 90 the lengths before the LF run from 0 to 89 and then start again.
  for (std::size_t i = 0; i < count; ++i) lines.push_back(text_of(i % most, 0) + "\n");
  return lines;
}

const TextModeWrite::ParamType kPiecesTextModeWriteCases[] = {
    TextWriteCase{"Nothing", {""}},
    TextWriteCase{"OnlyLf", {"\n"}},
    TextWriteCase{"ListingLines", {"10 KW1 A0=A5+A*_0-2/12\n", "20 KW8 \"TEXT2\";A3\n", "\n\n"}},
    TextWriteCase{"CrAndNulStay", {std::string("a\rb\0c\n\r\n", 8)}},
    TextWriteCase{"EveryLengthAndPlace", {}, pieces_of_every_length},
    // Past the buffer's size, in one write and in many: written out as it fills.
    TextWriteCase{"LargerThanTheBuffer", {},
                  [] { return std::vector<std::string>{text_of(3 * OutStream::kBufferSize + 5, 40)}; }},
    TextWriteCase{"ManyLinesPastTheBuffer", {},
                  [] { return std::vector<std::string>(7000, text_of(33, 33)); }},
    TextWriteCase{"OnlyLfsPastTheBuffer", {},
                  [] { return std::vector<std::string>(3, std::string(40000, '\n')); }},
    // Lines whose ends fall at every place before the buffer's end.
    TextWriteCase{"LinesOfEveryLengthPastTheBuffer", {}, [] { return lines_of_lengths_up_to(90, 3000); }},
    TextWriteCase{"LinesWithAnLfInsideOrACrBeforeTheirEnd",
                  {std::string(40, 'e') + "\n" + std::string(9, 'f') + "\n", std::string(30, 'g') + "\r\n",
                   std::string(20, 'h') + std::string(1, '\0') + std::string(20, 'i') + "\n"}}
};
INSTANTIATE_TEST_SUITE_P(
    Pieces, TextModeWrite, ::testing::ValuesIn(kPiecesTextModeWriteCases),
    kaldo_test::case_name<TextWriteCase>);

// Without text mode, LF and CR must pass unchanged. Over 400 rounds the cast of round runs through
// all 256 byte values, and text_of adds an LF at every seventh place.
TEST(BinaryWrite, EveryLengthArrivesAsItIs) {
  kaldo_test::TempDir dir;
  std::string path = (dir.path / "OUT.TMA").string();
  auto out = OutStream::create(path, false);
  std::string all;
  for (int round = 0; round < 400; ++round) {  // past the buffer's size
    for (std::size_t n = 0; n <= 4 * kShortCopy + 1; ++n) {
      std::string piece = text_of(n, 7);
      // The empty piece is skipped because it has no character to replace.
      if (!piece.empty()) piece[n / 2] = static_cast<char>(round);  // every byte value somewhere
      out->write(piece.data(), piece.size());
      all += piece;
    }
  }
  EXPECT_TRUE(out->close());
  EXPECT_EQ(kaldo_test::read_file(path), all);
}

// ---- Opening by a DOS-style name ---------------------------------------

std::string opened_text(const fs::path& path, std::string* why) {
  // "(none)" stands for a failed open. On success the line is copied into a string before the
  // stream is destroyed at the return.
  auto in = InStream::open(path.string(), why);
  if (!in) return "(none)";
  return std::string(in->read_line());
}

// The two names are different files here, so the test needs a file system that tells upper case
// from lower case. Once both exist, each name must open its own file and not the other.
TEST(InStreamOpen, ExactNameFirstThenAnyCase) {
  kaldo_test::TempDir dir;
  dir.write("prog.tme", "lower\n");
  std::string why;
  EXPECT_EQ(opened_text(dir.path / "PROG.TME", &why), "lower\n");
  dir.write("PROG.TME", "upper\n");
  EXPECT_EQ(opened_text(dir.path / "PROG.TME", &why), "upper\n");
  EXPECT_EQ(opened_text(dir.path / "prog.tme", &why), "lower\n");
}

TEST(InStreamOpen, FailuresKeepTheirReasons) {
  kaldo_test::TempDir dir;
  std::string why;
  EXPECT_EQ(opened_text(dir.path / "NONE.TME", &why), "(none)");
  EXPECT_EQ(why, "No such file or directory");
  // A folder of the exact name is refused, also with a file in another case.
  fs::create_directory(dir.path / "DIR.TME");
  dir.write("dir.tme", "file\n");
  // The search in another case is for a name that is missing, not for one that can't be opened, so
  // the file dir.tme does not stand in for the folder.
  EXPECT_EQ(opened_text(dir.path / "DIR.TME", &why), "(none)");
  EXPECT_EQ(why, "Is a directory");
  // A dangling link: missing for reading, there for dos_path_exists (as lstat sees it).
  fs::create_symlink(dir.path / "GONE", dir.path / "LINK.TME");
  EXPECT_EQ(opened_text(dir.path / "LINK.TME", &why), "(none)");
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_TRUE(dos_path_exists((dir.path / "LINK.TME").string()));
}

TEST(DosPathExists, IsPathExistsOfTheResolvedName) {
  kaldo_test::TempDir dir;
  dir.write("KALDO.OVL", "");
  dir.write("other.ovl", "");
  for (const char* name : {"KALDO.OVL", "kaldo.ovl", "OTHER.OVL", "other.ovl", "NONE.OVL"}) {
    std::string path = (dir.path / name).string();
    // This holds dos_path_exists to the two-step answer for names in their exact case, in the
    // other case and missing altogether.
    EXPECT_EQ(dos_path_exists(path), path_exists(dos_resolve(path))) << name;
  }
  EXPECT_FALSE(dos_path_exists(""));
  // The comparison in the loop would also pass if both sides were false for every name, so a name
  // that must be found is checked outright.
  EXPECT_TRUE(dos_path_exists((dir.path / "kaldo.ovl").string()));
}

}  // namespace
