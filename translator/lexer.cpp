#include "lexer.h"

#include "diagnostics.h"
#include "state.h"

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }

namespace {

bool at_end_of_text(const Translator& t) { return t.source >= t.line.size(); }

// Appends input characters to line up to and including the next newline,
// keeping at most kMaxLine characters before it; the excess is dropped.
// Returns false when the input had nothing left.
bool read_into_line(Translator& t, bool* cut) {
  std::string_view text = t.inp_fp->read_line();
  if (text.empty()) return false;
  bool has_newline = text.back() == '\n';
  if (has_newline) text.remove_suffix(1);
  std::size_t room = static_cast<std::size_t>(kMaxLine) - t.line.size();
  if (text.size() > room) {
    *cut = true;
    text = text.substr(0, room);
  }
  t.line.append(text);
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
  std::size_t i = t.source;
  while (is_blank(t.line[i])) ++i;
  return static_cast<signed char>(t.line[i]);
}

namespace {

bool at_newline(const Translator& t) { return t.next_ch == '\n' || at_end_of_text(t); }

void read_string(Translator& t) {
  bool cut = false;
  t.token_start = t.source;
  t.token.assign("\"");
  get_char(t);
  while (t.next_ch != '"') {
    if (at_newline(t)) {
      error(t, kErrUnterminatedString);
      if (cut) error(t, kErrStringTooLong);
      return;
    }
    if (t.token.size() < 1 + static_cast<std::size_t>(kMaxStringText))
      t.token.push_back(t.next_ch);
    else
      cut = true;
    get_char(t);
  }
  get_char(t);
  t.token.push_back('"');
  t.tok_nam.assign("\"");
  t.tok_cod = TK_STRING;
  if (cut) error(t, kErrStringTooLong);
}

// Puts the cursor on position pos of the line.
void move_to(Translator& t, std::size_t pos) {
  t.source = pos;
  t.next_ch = static_cast<signed char>(t.line[pos]);
}

bool may_be_directive(char first) { return std::string_view("CDEIPp").find(first) != std::string_view::npos; }

void read_identifier(Translator& t) {
  std::string_view text = t.line.view();
  std::size_t end = t.source;
  while (end < text.size() && (is_letter(text[end]) || is_digit(text[end]))) ++end;
  std::size_t length = end - t.source;
  t.token_start = t.source;
  t.token.assign(text.substr(t.source, length < kMaxIdent ? length : kMaxIdent));
  move_to(t, end);
  if (may_be_directive(t.token[0])) {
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

// Moves the cursor over blanks, and over a comment to the end of the line.
void skip_blanks_and_comment(Translator& t) {
  std::string_view text = t.line.view();
  std::size_t pos = t.source;
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '\'') {
    std::size_t newline = text.find('\n', pos);
    pos = newline == std::string_view::npos ? text.size() : newline;
  }
  move_to(t, pos);
}

// '_' and digits: the value, up to 65536 taken modulo 65536, above it 0.
void read_number(Translator& t) {
  t.tok_nam.assign("NUM");
  t.tok_cod = TK_NUM;
  unsigned long long value = 0;
  int digits = 0;
  bool cut = false;
  for (; is_digit(t.next_ch); get_char(t)) {
    if (digits == kMaxNumberDigits) {
      cut = true;
      continue;
    }
    ++digits;
    if (value <= 65536) value = value * 10 + static_cast<unsigned>(t.next_ch - '0');
  }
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

}  // namespace

void nxt_tok(Translator& t) {
  skip_blanks_and_comment(t);
  if (at_newline(t)) {
    t.tok_nam.assign("CR");
    t.tok_cod = TK_CR;
    if (t.next_ch == '\n') get_char(t);
    return;
  }
  t.empty = 0;
  char c = t.next_ch;
  if (c == '"') return read_string(t);
  if (is_letter(c)) return read_identifier(t);
  // Every other token starts its class text with its own first character.
  if (t.tok_nam.empty())
    t.tok_nam.assign(std::string_view(&c, 1));
  else
    t.tok_nam.set(0, c);
  if (c == '_') return read_underscore(t);
  t.tok_nam.assign(std::string_view(&c, 1));
  if (c == '&' || c == '-' || c == '<' || c == '>') return read_operator(t, c);
  get_char(t);
  t.tok_cod = TK_CHAR;
}
