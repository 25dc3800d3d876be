#include "lexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "diagnostics.h"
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
  t.con.printf("Raggiunta la fine del file sorgente in modo irregolare\n");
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
  t.lst_fp->write(t.line.c_str(), t.line.size());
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
  // The one character read ahead (step 5) is looked at where it stands.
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

// A string constant from the opening quote at the cursor: the characters
// up to the closing quote, at most kMaxStringText of them kept.
void read_string(Translator& t) {
  t.token_start = t.source;
  const char* text = t.line.c_str();
  std::size_t size = t.line.size();
  std::size_t first = t.source + 1;
  std::size_t end = first;
  while (end < size && text[end] != '"' && text[end] != '\n') ++end;
  std::size_t length = end - first;
  bool cut = length > static_cast<std::size_t>(kMaxStringText);
  t.token.assign("\"");
  t.token.append(std::string_view(text + first, cut ? kMaxStringText : length));
  if (end == size || text[end] == '\n') {
    move_to(t, end);
    error(t, kErrUnterminatedString);
    if (cut) error(t, kErrStringTooLong);
    return;
  }
  move_to(t, end + 1);
  t.token.push_back('"');
  t.tok_nam.assign("\"");
  t.tok_cod = TK_STRING;
  if (cut) error(t, kErrStringTooLong);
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

// An identifier whose first character and length are those of a directive
// name: the directive, when it is one, else a plain identifier. Returns
// its first character.
[[gnu::noinline]] signed char classify_identifier(Translator& t) {
  t.tok_nam.assign_literal("IDENT");
  t.tok_cod = TK_IDENT;
  for (int i : kDirectivesByInitial[static_cast<unsigned char>(t.token.c_str()[0])]) {
    if (i < 0) break;
    if (same_name(t.token.view(), t.dir_tab[i].view())) {
      t.tok_nam.assign(t.token.view());
      t.tok_cod = static_cast<int16_t>(TK_DECLVAR + i);
      break;
    }
  }
  return static_cast<signed char>(t.token.c_str()[0]);
}

// The rest of read_identifier for one of `kept` characters from start to
// end near the end of line, where the fixed-size copy could read past it.
[[gnu::noinline]] signed char read_identifier_at_end(Translator& t, std::size_t start, std::size_t end,
                                                     std::size_t kept) {
  t.token_start = start;
  t.token.assign(std::string_view(t.line.c_str() + start, kept));
  move_to(t, end);
  return classify_identifier(t);
}

// The identifier that starts at start; the cursor moves past it. Returns
// its first character. Calls nothing on the usual way through.
signed char read_identifier(Translator& t, std::size_t start) {
  const char* text = t.line.c_str();
  std::size_t end = start + 1;
  while (class_at(text, end) & (kClassLetter | kClassDigit)) ++end;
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
  return static_cast<signed char>(text[start]);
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
  if (cut) error(t, kErrNumberTooLong);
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
    error(t, kErrConstantExpected);
  }
}

// A character that may begin a two-character operator.
void read_operator(Translator& t, char first) {
  char second = get_char(t);
  // Two-character operators: "&H", "<=", "<>", ">=", and the label's "->".
  bool pair = (first == '&' && second == 'H') || (first == '<' && (second == '=' || second == '>')) ||
              (first == '>' && second == '=') || (first == '-' && second == '>');
  if (!pair) {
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

void nxt_tok(Translator& t) { nxt_tok_peeked(t); }

namespace {

// The characters that are a token of their own whatever follows them.
constexpr std::array<bool, 256> kLoneCharacter = [] {
  std::array<bool, 256> lone{};
  lone.fill(true);
  for (char c : {'"', '_', '&', '-', '<', '>', '\'', '\n'}) lone[static_cast<unsigned char>(c)] = false;
  return lone;
}();

// '_' at pos followed by at most five digits whose value is at most 65536:
// the compile-time number, as read_number gives it, in one pass. False
// (nothing changed) for any other text, which read_rare_token reads.
bool read_short_number(Translator& t, std::size_t pos) {
  const char* text = t.line.c_str();
  std::size_t end = pos + 1;
  uint32_t value = 0;
  while (end - pos <= 5 && (class_at(text, end) & kClassDigit)) value = value * 10 + static_cast<uint32_t>(text[end++] - '0');
  if (end == pos + 1 || (class_at(text, end) & kClassDigit) || value > 65536) return false;
  t.empty = 0;
  t.tok_nam.assign_literal("NUM");
  t.tok_cod = TK_NUM;
  t.tok_val = static_cast<uint16_t>(value % 65536);
  move_to(t, end);
  return true;
}

// A token that starts a comment, a string, a number or an operator, from
// the first non-blank position pos.
[[gnu::noinline]] signed char read_rare_token(Translator& t, std::size_t pos) {
  const char* text = t.line.c_str();
  auto peeked = static_cast<signed char>(text[pos]);
  pos = past_comment(t, pos);
  char c = text[pos];
  if (c == '\n' || pos >= t.line.size()) {
    end_of_line_token(t);
    move_to(t, c == '\n' ? pos + 1 : pos);
    return peeked;
  }
  t.empty = 0;
  move_to(t, pos);
  read_other(t, c);
  return peeked;
}

// '_' at pos: a short compile-time number at once, anything else as
// read_rare_token reads it.
[[gnu::noinline]] signed char read_underscore_token(Translator& t, std::size_t pos) {
  if (read_short_number(t, pos)) return '_';
  return read_rare_token(t, pos);
}

// A character at pos that may begin a two-character operator.
[[gnu::noinline]] signed char read_operator_token(Translator& t, std::size_t pos) {
  char c = t.line.c_str()[pos];
  t.empty = 0;
  t.tok_nam.assign_char(c);
  move_to(t, pos);
  read_operator(t, c);
  return static_cast<signed char>(c);
}

}  // namespace

signed char nxt_tok_peeked(Translator& t) {
  std::size_t pos = t.source;
  const std::size_t size = t.line.size();
  if (pos >= size) {  // at the end of the text the cursor stays
    end_of_line_token(t);
    t.next_ch = '\0';
    return '\0';
  }
  const char* text = t.line.c_str();
  uint8_t cls = class_at(text, pos);
  while (cls & kClassBlank) cls = class_at(text, ++pos);  // the terminator ends it
  const char c = text[pos];
  // The usual tokens without a call: an identifier, a character that is a
  // token by itself, the end of the line.
  if (cls & kClassLetter) {
    t.empty = 0;
    return read_identifier(t, pos);
  }
  if (kLoneCharacter[static_cast<unsigned char>(c)] && pos < size) {
    t.empty = 0;
    t.tok_nam.assign_char(c);
    move_to(t, pos + 1);
    t.tok_cod = TK_CHAR;
  } else if (c == '\n') {
    end_of_line_token(t);
    move_to(t, pos + 1);
  } else if (c == '_') {
    return read_underscore_token(t, pos);
  } else if (c == '&' || c == '-' || c == '<' || c == '>') {
    return read_operator_token(t, pos);
  } else {
    return read_rare_token(t, pos);
  }
  return static_cast<signed char>(c);
}
