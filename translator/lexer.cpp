#include "lexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "class_masks.h"
#include "diagnostics.h"
#include "gnu_diagnostics.h"
#include "state.h"

namespace {

bool at_end_of_text(const Translator& t) { return t.source >= t.line.size(); }

// Appends an input line to line, its newline included, keeping at most
// kMaxLine characters before the newline; the excess is dropped.
void append_to_line(Translator& t, std::string_view text, bool* cut) {
  bool has_newline = text.back() == '\n';
  std::size_t room = static_cast<std::size_t>(kMaxLine) - t.line.size();
  if (text.size() - has_newline <= room) {  // the usual case: it fits, newline and all
    t.line.append_blocks(text);  // input lines may be read past their end
    return;
  }
  *cut = true;
  t.line.append(text.substr(0, room));
  if (has_newline) t.line.push_back('\n');
}

// As append_to_line for the next input line; false when the input had
// nothing left.
bool read_into_line(Translator& t, bool* cut) {
  std::string_view text = t.inp_fp->read_line();
  if (text.empty()) return false;
  append_to_line(t, text, cut);
  return true;
}

// Appends the next input line when it fits whole, copied while its end is
// looked for; false (nothing read) otherwise.
bool append_whole_line(Translator& t) {
  std::size_t room = static_cast<std::size_t>(kMaxLine) - t.line.size();
  std::size_t taken = 0;
  t.line.append_filled([&](char* end, std::size_t space) {
    if (space < 2 * kLineBlock) return std::size_t{0};  // near the limit: left to read_into_line
    return taken = t.inp_fp->take_line_into(end, std::min(room, space - kLineBlock));
  });
  return taken != 0;
}

[[noreturn]] void irregular_end(Translator& t) {
  t.con.printf("%s\n", kIrregularEndText);
  report_irregular_end(t);
  abort_compile(t);
}

bool comment_to_listing(const Translator& t) {
  return t.xlist == 1 && t.pass == 2 && t.ignore == 0 && t.lst_fp;
}

// A comment line is written to the listing as line would hold it.
void copy_comment_to_listing(Translator& t, std::string_view text) {
  t.line.clear();
  bool cut = false;
  append_to_line(t, text, &cut);
  t.lst_fp->write_line(t.line.c_str(), t.line.size());
}

// A next line beginning with '&' continues the current one: its text after
// the '&' replaces the current line's newline. Notes where that text begins.
void join_continuation(Translator& t, bool* cut) {
  t.join_at = Translator::kNoIndex;
  int c = t.inp_fp->getc();
  if (c != '&') {
    t.inp_fp->ungetc(c);
    return;
  }
  if (!t.line.empty() && t.line[t.line.size() - 1] == '\n') t.line.truncate(t.line.size() - 1);
  t.join_at = t.line.size();
  if (!append_whole_line(t)) read_into_line(t, cut);
}

}  // namespace

namespace {

// Passes over the comment and blank lines at the input's position,
// counting them; comment lines go to the listing when asked. Ends the run
// at the end of the input.
void skip_to_program_line(Translator& t) {
  for (;;) {
    int first = t.inp_fp->peek();
    if (first == EOF) {
      t.line.clear();
      irregular_end(t);
    }
    if (first != '\'' && first != '\n') return;
    std::string_view text = t.inp_fp->read_line();
    ++t.source_line;
    if (first == '\'' && comment_to_listing(t)) copy_comment_to_listing(t, text);
  }
}

void start_line(Translator& t) {
  t.source = 0;
  t.next_ch = static_cast<signed char>(t.line[0]);
}

// The end of a line taken with care: the continuation line that may
// follow it, then error 34 when a part had to be cut.
void finish_line_with_care(Translator& t, bool cut) {
  t.line_first_physical = t.inp_fp->lines_read();
  t.token_start = Translator::kNoIndex;
  join_continuation(t, &cut);
  start_line(t);
  if (cut) error(t, kErrLineTooLong);
}

// The line from text, cut when too long, and the continuation line that
// may follow it.
[[gnu::noinline]] void take_line_with_care(Translator& t, std::string_view text) {
  t.line.clear();
  bool cut = false;
  append_to_line(t, text, &cut);
  finish_line_with_care(t, cut);
}

// The next line when it is too long to be taken whole.
[[gnu::noinline]] void get_long_line(Translator& t) {
  std::string_view text = t.inp_fp->read_line();
  ++t.source_line;
  take_line_with_care(t, text);
}

// The line in line, taken whole, with the continuation line that follows.
[[gnu::noinline]] void join_to_line(Translator& t) { finish_line_with_care(t, false); }

// The program line at the input's position. The usual line is copied
// while its end is looked for: it fits whole, and the next line does not
// continue it.
inline void take_program_line(Translator& t) {
  InStream& in = *t.inp_fp;
  std::size_t taken = 0;
  t.line.fill_with([&](char* field) { return taken = in.take_line_into(field, kMaxLine); });
  if (taken == 0) return get_long_line(t);
  ++t.source_line;
  // The one character read ahead is looked at where it stands.
  if (in.peek_or_lf() == '&') return join_to_line(t);
  t.line_first_physical = in.lines_read();
  t.token_start = Translator::kNoIndex;
  t.join_at = Translator::kNoIndex;
  start_line(t);
}

[[gnu::noinline]] void get_line_past_comments(Translator& t) {
  skip_to_program_line(t);
  take_program_line(t);
}

}  // namespace

void get_line(Translator& t) {
  unsigned char first = t.inp_fp->peek_or_lf();  // LF also at the end of the input
  if (first == '\'' || first == '\n') return get_line_past_comments(t);
  take_program_line(t);
}

signed char get_char(Translator& t) {
  if (!at_end_of_text(t)) ++t.source;
  t.next_ch = static_cast<signed char>(t.line[t.source]);
  return t.next_ch;
}

signed char sbircia_char(const Translator& t) {
  const char* text = t.line.c_str();
  std::size_t i = t.source < t.line.size() ? t.source : t.line.size();
  while (kCharClass[static_cast<unsigned char>(text[i])] & kClassBlank) ++i;  // the terminator ends it
  return static_cast<signed char>(text[i]);
}

namespace {

// Scans read a block of kMaskBlock bytes at a time while the block lies
// inside the line's buffer (its bytes past the text are defined: NUL or
// an earlier line's), byte by byte in the last positions.
constexpr std::size_t kLastBlockStart = decltype(Translator::line)::capacity - kMaskBlock;

// Puts the cursor on position pos of the line (at most its end, where the
// terminator stands).
void move_to(Translator& t, std::size_t pos) {
  t.source = pos;
  t.next_ch = static_cast<signed char>(t.line.c_str()[pos]);
}

// The class of the byte at pos; the line's terminator is of no class, so a
// scan over a class stops at the end of the text.
uint8_t class_at(const char* text, std::size_t pos) {
  return kCharClass[static_cast<unsigned char>(text[pos])];
}

// The end of the run of identifier characters from pos on.
std::size_t word_end(const char* text, std::size_t pos) {
  while (pos <= kLastBlockStart) {
    std::size_t run = run_length(stop_masks(text + pos).not_word);
    pos += run;
    if (run < kMaskBlock) return pos;
  }
  while (class_at(text, pos) & (kClassLetter | kClassDigit)) ++pos;
  return pos;
}

// The end of the run of blanks from pos on.
std::size_t blank_end(const char* text, std::size_t pos) {
  while (pos <= kLastBlockStart) {
    std::size_t run = run_length(stop_masks(text + pos).not_blank);
    pos += run;
    if (run < kMaskBlock) return pos;
  }
  while (class_at(text, pos) & kClassBlank) ++pos;
  return pos;
}

// Where a string constant whose text starts at pos stops: its closing
// quote, the newline or the end of the text (size).
std::size_t string_end(const char* text, std::size_t pos, std::size_t size) {
  while (pos < size && pos <= kLastBlockStart) {
    std::size_t run = run_length(stop_masks(text + pos).string_end);
    pos += run;
    if (run < kMaskBlock) return pos < size ? pos : size;
  }
  if (pos > size) return size;
  while (pos < size && text[pos] != '"' && text[pos] != '\n') ++pos;
  return pos;
}

// A string constant from the opening quote at the cursor: the characters
// up to the closing quote, at most kMaxStringText of them kept.
void read_string(Translator& t) {
  t.token_start = t.source;
  const char* text = t.line.c_str();
  std::size_t size = t.line.size();
  std::size_t first = t.source + 1;
  std::size_t end = string_end(text, first, size);
  std::size_t length = end - first;
  bool cut = length > static_cast<std::size_t>(kMaxStringText);
  t.token.assign("\"");
  t.token.append(std::string_view(text + first, cut ? kMaxStringText : length));
  if (end == size || text[end] == '\n') {
    move_to(t, end);
    t.tok_refused = 1;
    error(t, kErrUnterminatedString);  // the missing quote is the one fault
    return;
  }
  move_to(t, end + 1);
  t.token.push_back('"');
  t.tok_nam.assign_char('"');
  t.tok_cod = TK_STRING;
  // In pass 1 a string that long is reported by what reads it (20, 30,
  // 39) or again by pass 2.
  if (cut && t.pass != 1) error(t, kErrStringTooLong);
}

// For each first character, the lengths of the directive names that begin
// with it (bit n: a name of n characters), so that most identifiers are
// told apart from the directives without a comparison.
constexpr std::array<uint32_t, 256> kDirectiveLengths = [] {
  std::array<uint32_t, 256> lengths{};
  for (const char* name : kDirectiveNames) {
    std::size_t n = 0;
    while (name[n] != '\0') ++n;
    lengths[static_cast<unsigned char>(name[0])] |= uint32_t{1} << n;
  }
  return lengths;
}();
static_assert(kMaxIdent < 32, "identifier lengths fit the masks");

// For each first character, the directive names that begin with it, in
// table order (-1 past the last).
constexpr int kMaxSameInitial = 4;
constexpr std::array<std::array<int8_t, kMaxSameInitial>, 256> kDirectivesByInitial = [] {
  std::array<std::array<int8_t, kMaxSameInitial>, 256> table{};
  for (auto& row : table) row.fill(-1);
  for (int i = 0; i < kDirectiveCount; ++i) {
    auto& row = table[static_cast<unsigned char>(kDirectiveNames[i][0])];
    int n = 0;
    while (row[n] >= 0) ++n;  // no more than kMaxSameInitial names share an initial
    row[n] = static_cast<int8_t>(i);
  }
  return table;
}();

template <typename Word>
Word word_at(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether two texts of n characters, n at most 16, are the same: two
// overlapping words, halves or bytes of each, no loop.
bool same_short_text(const char* a, const char* b, std::size_t n) {
  if (n >= 8) return word_at<uint64_t>(a) == word_at<uint64_t>(b) && word_at<uint64_t>(a + n - 8) == word_at<uint64_t>(b + n - 8);
  if (n >= 4) return word_at<uint32_t>(a) == word_at<uint32_t>(b) && word_at<uint32_t>(a + n - 4) == word_at<uint32_t>(b + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Directive names are short; an identifier of any length may be compared.
bool same_directive_name(std::string_view name, std::string_view directive) {
  if (name.size() != directive.size()) return false;
  if (name.size() > 2 * sizeof(uint64_t)) return same_name(name, directive);
  return same_short_text(name.data(), directive.data(), name.size());
}

// An identifier whose first character and length are those of a directive
// name: the directive, when it is one, else a plain identifier.
[[gnu::noinline]] void classify_identifier(Translator& t) {
  std::string_view name = t.token.view();
  for (int i : kDirectivesByInitial[static_cast<unsigned char>(name[0])]) {
    if (i < 0) break;
    if (same_directive_name(name, t.dir_tab[i].view())) {
      if (name.size() < kMaskBlock)
        t.tok_nam.assign_window<kMaskBlock>(name.data(), name.size());
      else
        t.tok_nam.assign(name);
      t.tok_cod = static_cast<int16_t>(TK_DECLVAR + i);
      return;
    }
  }
  t.tok_nam.assign_literal("IDENT");
  t.tok_cod = TK_IDENT;
}

// The rest of read_identifier for one of `kept` characters from start to
// end near the end of line, where the fixed-size copy could read past it.
[[gnu::noinline]] void read_identifier_at_end(Translator& t, std::size_t start, std::size_t end,
                                              std::size_t kept) {
  t.token_start = start;
  t.token.assign(std::string_view(t.line.c_str() + start, kept));
  move_to(t, end);
  return classify_identifier(t);
}

// An identifier of any length at start, near the end of the buffer or
// not.
[[gnu::noinline]] void read_long_identifier(Translator& t, std::size_t start) {
  const char* text = t.line.c_str();
  std::size_t end = word_end(text, start + 1);
  std::size_t length = end - start;
  std::size_t kept = length < kMaxIdent ? length : kMaxIdent;
  if (start + decltype(t.token)::kWindow > decltype(t.line)::capacity)
    return read_identifier_at_end(t, start, end, kept);
  t.token_start = start;
  t.token.assign_window(text + start, kept);
  move_to(t, end);
  if ((kDirectiveLengths[static_cast<unsigned char>(text[start])] >> kept) & 1) return classify_identifier(t);
  t.tok_nam.assign_literal("IDENT");
  t.tok_cod = TK_IDENT;
}

// The identifier that starts at start; the cursor moves past it. One
// shorter than a block (the usual) is measured
// and copied at once, and the directives are looked for only when its
// first character begins one (may_be_directive not zero).
[[gnu::noinline]] void read_identifier(Translator& t, std::size_t start, unsigned may_be_directive) {
  const char* text = t.line.c_str();
  if (start > kLastBlockStart) return read_long_identifier(t, start);
  std::size_t length = run_length(stop_masks(text + start).not_word);
  if (length == kMaskBlock) return read_long_identifier(t, start);
  t.token.assign_window<kMaskBlock>(text + start, length);
  t.token_start = start;
  move_to(t, start + length);
  if (may_be_directive && ((kDirectiveLengths[static_cast<unsigned char>(text[start])] >> length) & 1))
    return classify_identifier(t);
  t.tok_nam.assign_literal("IDENT");
  t.tok_cod = TK_IDENT;
}

// Where the token at pos starts: past a comment to the end of the line.
std::size_t past_comment(const Translator& t, std::size_t pos) {
  const char* text = t.line.c_str();
  std::size_t size = t.line.size();
  if (pos < size && text[pos] == '\'') {
    const void* newline = std::memchr(text + pos, '\n', size - pos);
    pos = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text) : size;
  }
  return pos;
}

// '_' and digits: the value, up to 65536 taken modulo 65536, above it 0.
void read_number(Translator& t) {
  t.tok_nam.assign_literal("NUM");
  t.tok_cod = TK_NUM;
  const char* text = t.line.c_str();
  std::size_t pos = t.source;
  unsigned long long value = 0;
  int digits = 0;
  bool cut = false;
  for (; class_at(text, pos) & kClassDigit; ++pos) {
    if (digits == kMaxNumberDigits) {
      cut = true;
      continue;
    }
    ++digits;
    if (value <= 65536) value = value * 10 + static_cast<unsigned>(text[pos] - '0');
  }
  move_to(t, pos);
  if (cut && value <= 65536) error(t, kErrNumberTooLong);  // else error 22 alone
  if (value > 65536) {
    error(t, kErrNumberTooLarge);
    value = 0;
  }
  t.tok_val = static_cast<uint16_t>(value % 65536);
}

void read_underscore(Translator& t) {
  get_char(t);
  if (is_digit(t.next_ch)) {
    read_number(t);
  } else if (is_letter(t.next_ch)) {
    t.tok_nam.assign_literal("NUM");
    t.tok_cod = TK_NUMREF;
  } else {
    t.tok_refused = 1;
    error(t, kErrConstantExpected);
  }
}

// The two-character operators: "&H", "<=", "<>", ">=", and the label's "->".
bool is_operator_pair(char first, char second) {
  return (first == '&' && second == 'H') || (first == '<' && (second == '=' || second == '>')) ||
         (first == '>' && second == '=') || (first == '-' && second == '>');
}

// A character that may begin a two-character operator.
void read_operator(Translator& t, char first) {
  char second = get_char(t);
  if (!is_operator_pair(first, second)) {
    t.tok_cod = TK_CHAR;
    return;
  }
  get_char(t);
  char text[3] = {first, second, '\0'};
  t.tok_nam.assign_literal(text);
  t.tok_cod = first == '-' ? TK_LABEL : TK_OP2;
}

// A token that is not an identifier, from its first character c at the
// cursor.
void read_other(Translator& t, char c) {
  if (c == '"') return read_string(t);
  // Every other token starts its class text with its own first character;
  // after '_' the rest of the text stays until the token is known.
  if (c == '_') {
    if (t.tok_nam.empty())
      t.tok_nam.assign(std::string_view(&c, 1));
    else
      t.tok_nam.set(0, c);
    return read_underscore(t);
  }
  t.tok_nam.assign_char(c);
  if (c == '&' || c == '-' || c == '<' || c == '>') return read_operator(t, c);
  move_to(t, t.source + 1);
  t.tok_cod = TK_CHAR;
}

void end_of_line_token(Translator& t) {
  t.tok_nam.assign_literal("CR");
  t.tok_cod = TK_CR;
}

}  // namespace

namespace {

// What the first non-blank character of a token tells.
enum TokenStart : uint8_t {
  kStartRare = 0,  // '\'' or NUL
  kStartLetter = 1,
  kStartDirectiveInitial = 2,  // with kStartLetter: a directive name begins with it
  kStartLone = 4,  // a token of its own whatever follows
  kStartBlank = 8,
  kStartNewline = 16,
  kStartOperator = 32,  // '&', '-', '<', '>': may begin a two-character operator
  kStartUnderscore = 64,
  kStartQuote = 128,
};

constexpr std::array<uint8_t, 256> kTokenStart = [] {
  std::array<uint8_t, 256> starts{};
  starts.fill(kStartLone);
  for (int c = 0; c < 256; ++c)
    if (kCharClass[static_cast<std::size_t>(c)] & kClassLetter) starts[static_cast<std::size_t>(c)] = kStartLetter;
  for (const char* name : kDirectiveNames)
    if (kCharClass[static_cast<unsigned char>(name[0])] & kClassLetter)
      starts[static_cast<unsigned char>(name[0])] |= kStartDirectiveInitial;
  starts[' '] = kStartBlank;
  starts['\t'] = kStartBlank;
  starts['\n'] = kStartNewline;
  for (char c : {'&', '-', '<', '>'}) starts[static_cast<unsigned char>(c)] = kStartOperator;
  starts['_'] = kStartUnderscore;
  starts['"'] = kStartQuote;
  starts['\''] = kStartRare;
  starts['\0'] = kStartRare;
  return starts;
}();

uint8_t start_at(const char* text, std::size_t pos) { return kTokenStart[static_cast<unsigned char>(text[pos])]; }

void single_character_token(Translator& t, std::size_t pos, char c) {
  t.empty = 0;
  t.tok_nam.assign_char(c);
  move_to(t, pos + 1);
  t.tok_cod = TK_CHAR;
}

// A token that starts a comment, a string, a number or an operator, from
// the first non-blank position pos.
[[gnu::noinline]] void read_rare_token(Translator& t, std::size_t pos) {
  const char* text = t.line.c_str();
  if (text[pos] == '\0' && pos < t.line.size()) {  // a NUL in the text
    single_character_token(t, pos, '\0');
    return;
  }
  pos = past_comment(t, pos);
  char c = text[pos];
  if (c == '\n' || pos >= t.line.size()) {
    end_of_line_token(t);
    move_to(t, c == '\n' ? pos + 1 : pos);
    return;
  }
  t.empty = 0;
  move_to(t, pos);
  read_other(t, c);
}

// '_' at pos followed by at most five digits whose value is at most 65536,
// or by a letter: the token as read_underscore gives it. False (nothing
// changed) for any other text, which read_rare_token reads.
bool read_short_underscore(Translator& t, std::size_t pos) {
  const char* text = t.line.c_str();
  auto digit_at = [text](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0'; };
  unsigned digit = digit_at(pos + 1);
  if (digit > 9) {
    if (!(class_at(text, pos + 1) & kClassLetter)) return false;
    t.empty = 0;
    t.tok_nam.assign_literal("NUM");
    t.tok_cod = TK_NUMREF;
    move_to(t, pos + 1);
    return true;
  }
  uint32_t value = digit;
  std::size_t end = pos + 2;
  for (; (digit = digit_at(end)) <= 9; ++end) {
    if (end - pos > 5) return false;  // a sixth digit
    value = value * 10 + digit;
  }
  if (value > 65536) return false;
  t.empty = 0;
  t.tok_nam.assign_literal("NUM");
  t.tok_cod = TK_NUM;
  t.tok_val = static_cast<uint16_t>(value % 65536);
  move_to(t, end);
  return true;
}

[[gnu::noinline]] void read_underscore_token(Translator& t, std::size_t pos) {
  if (read_short_underscore(t, pos)) return;
  return read_rare_token(t, pos);
}

// A character at pos that may begin a two-character operator, and the
// character after it (at most the terminator).
[[gnu::noinline]] void read_operator_token(Translator& t, std::size_t pos) {
  const char* text = t.line.c_str();
  char first = text[pos];
  char second = text[pos + 1];
  t.empty = 0;
  if (!is_operator_pair(first, second)) {
    t.tok_nam.assign_char(first);
    t.source = pos + 1;
    t.next_ch = static_cast<signed char>(second);
    t.tok_cod = TK_CHAR;
    return;
  }
  char pair[3] = {first, second, '\0'};
  t.tok_nam.assign_literal(pair);
  move_to(t, pos + 2);
  t.tok_cod = first == '-' ? TK_LABEL : TK_OP2;
}

// A string constant closed on its line and not cut: the token is the
// line's text from quote to quote. Any other as read_rare_token reads it.
[[gnu::noinline]] void read_string_token(Translator& t, std::size_t pos) {
  const char* text = t.line.c_str();
  std::size_t size = t.line.size();
  std::size_t end = string_end(text, pos + 1, size);
  std::size_t length = end + 1 - pos;  // both quotes
  if (end == size || text[end] != '"' || length > static_cast<std::size_t>(kMaxStringText) + 2)
    return read_rare_token(t, pos);
  t.empty = 0;
  t.token_start = pos;
  if (length < kMaskBlock && pos <= kLastBlockStart)
    t.token.assign_window<kMaskBlock>(text + pos, length);
  else if (length < decltype(t.token)::kWindow && pos + decltype(t.token)::kWindow <= decltype(t.line)::capacity)
    t.token.assign_window(text + pos, length);
  else
    t.token.assign(std::string_view(text + pos, length));
  move_to(t, end + 1);
  t.tok_nam.assign_char('"');
  t.tok_cod = TK_STRING;
}

}  // namespace

void nxt_tok(Translator& t) {
  t.tok_refused = 0;  // read_string and read_underscore set it when they refuse the token
  std::size_t pos = t.source;
  if (pos >= t.line.size()) {  // at the end of the text the cursor stays
    end_of_line_token(t);
    t.next_ch = '\0';
    return;
  }
  const char* text = t.line.c_str();
  uint8_t start = start_at(text, pos);
  if (start == kStartBlank) {  // mostly one blank; a run is skipped a block at a time
    start = start_at(text, ++pos);
    if (start == kStartBlank) start = start_at(text, pos = blank_end(text, pos));
  }
  // The usual tokens without a call: an identifier, a character that is a
  // token by itself, the end of the line.
  if (start & kStartLetter) {
    t.empty = 0;
    return read_identifier(t, pos, start & kStartDirectiveInitial);
  }
  const char c = text[pos];
  if (start == kStartLone) {
    single_character_token(t, pos, c);
    return;
  }
  if (start == kStartNewline) {
    end_of_line_token(t);
    move_to(t, pos + 1);
    return;
  }
  if (start == kStartOperator) return read_operator_token(t, pos);
  if (start == kStartUnderscore) return read_underscore_token(t, pos);
  if (start == kStartQuote) return read_string_token(t, pos);
  return read_rare_token(t, pos);
}

bool read_token(Translator& t) {
  nxt_tok(t);
  return t.tok_refused == 0;
}
