#include "lexer.h"

#include <cstring>

#include "diagnostics.h"
#include "state.h"

namespace {

bool at_end_of_text(const Translator& t) { return t.source >= t.line.size(); }

// Appends input characters to line up to and including the next newline,
// keeping at most kMaxLine characters before it; the excess is dropped.
// Returns false when the input had nothing left.
bool read_into_line(Translator& t, bool* cut) {
  std::string_view text = t.inp_fp->read_line();
  if (text.empty()) return false;
  bool has_newline = text.back() == '\n';
  std::size_t room = static_cast<std::size_t>(kMaxLine) - t.line.size();
  if (text.size() - has_newline <= room) {  // the usual case: it fits, newline and all
    t.line.append(text);
    return true;
  }
  *cut = true;
  t.line.append(text.substr(0, room));
  if (has_newline) t.line.push_back('\n');
  return true;
}

[[noreturn]] void irregular_end(Translator& t) {
  t.con.printf("Raggiunta la fine del file sorgente in modo irregolare\n");
  abort_compile(t);
}

void copy_comment_to_listing(Translator& t) {
  if (t.xlist == 1 && t.pass == 2 && t.ignore == 0 && t.lst_fp)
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
  read_into_line(t, cut);
}

}  // namespace

void get_line(Translator& t) {
  bool cut = false;
  for (;;) {
    t.line.clear();
    cut = false;
    if (!read_into_line(t, &cut)) irregular_end(t);
    ++t.source_line;
    if (t.line[0] == '\'') {
      copy_comment_to_listing(t);
      continue;
    }
    if (t.line[0] == '\n') continue;
    break;
  }
  t.line_first_physical = t.inp_fp->lines_read();
  t.token_start = Translator::kNoIndex;
  join_continuation(t, &cut);
  t.source = 0;
  t.next_ch = static_cast<signed char>(t.line[0]);
  if (cut) error(t, kErrLineTooLong);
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

// The identifier that starts at start; the cursor moves past it.
void read_identifier(Translator& t, std::size_t start) {
  const char* text = t.line.c_str();
  std::size_t end = start + 1;
  while (class_at(text, end) & (kClassLetter | kClassDigit)) ++end;
  std::size_t length = end - start;
  t.token_start = start;
  t.token.assign(std::string_view(text + start, length < kMaxIdent ? length : kMaxIdent));
  move_to(t, end);
  if (class_at(text, start) & kClassDirectiveInitial) {
    for (int i = 0; i < kDirectiveCount; ++i) {
      if (t.token == t.dir_tab[i].view()) {
        t.tok_nam.assign(t.token.view());
        t.tok_cod = static_cast<int16_t>(TK_DECLVAR + i);
        return;
      }
    }
  }
  t.tok_nam.assign("IDENT");
  t.tok_cod = TK_IDENT;
}

// The first position at or after the cursor that is not a blank.
std::size_t past_blanks(const Translator& t) {
  const char* text = t.line.c_str();
  std::size_t pos = t.source;
  while (class_at(text, pos) & kClassBlank) ++pos;  // the terminator ends it
  return pos;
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
  t.tok_nam.assign("NUM");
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
    t.tok_nam.assign("NUM");
    t.tok_cod = TK_NUMREF;
  } else {
    error(t, kErrConstantExpected);
  }
}

// A character that may begin a two-character operator.
void read_operator(Translator& t, char first) {
  get_char(t);
  char second = t.next_ch;
  const char* pair = nullptr;
  if (first == '&' && second == 'H') pair = "&H";
  if (first == '<' && second == '=') pair = "<=";
  if (first == '<' && second == '>') pair = "<>";
  if (first == '>' && second == '=') pair = ">=";
  if (first == '-' && second == '>') {
    get_char(t);
    t.tok_nam.assign("->");
    t.tok_cod = TK_LABEL;
    return;
  }
  if (pair) {
    get_char(t);
    t.tok_nam.assign(pair);
    t.tok_cod = TK_OP2;
    return;
  }
  t.tok_cod = TK_CHAR;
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
  t.tok_nam.assign(std::string_view(&c, 1));
  if (c == '&' || c == '-' || c == '<' || c == '>') return read_operator(t, c);
  move_to(t, t.source + 1);
  t.tok_cod = TK_CHAR;
}

void end_of_line_token(Translator& t) {
  t.tok_nam.assign("CR");
  t.tok_cod = TK_CR;
}

}  // namespace

void nxt_tok(Translator& t) { nxt_tok_peeked(t); }

signed char nxt_tok_peeked(Translator& t) {
  if (t.source >= t.line.size()) {  // at the end of the text the cursor stays
    end_of_line_token(t);
    t.next_ch = '\0';
    return '\0';
  }
  const char* text = t.line.c_str();
  std::size_t first = past_blanks(t);
  auto peeked = static_cast<signed char>(text[first]);
  std::size_t pos = past_comment(t, first);
  char c = text[pos];
  if (c == '\n' || pos >= t.line.size()) {
    end_of_line_token(t);
    move_to(t, c == '\n' ? pos + 1 : pos);
    return peeked;
  }
  t.empty = 0;
  if (class_at(text, pos) & kClassLetter) {
    read_identifier(t, pos);
    return peeked;
  }
  move_to(t, pos);
  read_other(t, c);
  return peeked;
}
