#include "line_compiler.h"

#include <array>
#include <string_view>
#include <utility>

#include "diagnostics.h"
#include "expressions.h"
#include "gnu_diagnostics.h"
#include "keywords.h"
#include "library_io.h"
#include "lexer.h"
#include "listing.h"
#include "operator_codes.h"
#include "program_files.h"
#include "run_files.h"
#include "state.h"
#include "symbols.h"

namespace {

constexpr int16_t kIgnoreOff = 0;
constexpr int16_t kIgnoreSkip = 1;
constexpr int16_t kIgnoreNoComments = 999;
constexpr int16_t kPage2FirstLine = 18000;
constexpr std::size_t kValueScanEnd = 39;    // last position of kval looked at
constexpr std::size_t kMaxIncludeName = 12;  // an 8.3 name

// A '#' read, not a refused token that still holds the '#' before it.
bool is_hash(const Translator& t) {
  return t.tok_cod == TK_CHAR && t.tok_nam.c_str()[0] == '#' && t.tok_refused == 0;
}

// Short texts where the record and the listing line certainly have room
// are copied here; the others go through genco_text and genlist_s, which
// cut them at the limits.
constexpr std::size_t kListingRoomEnd = decltype(Translator::lst_buf)::max_len - 1;  // the LF must still fit

// genlist_c('_') and genlist_i for a number.
void list_number(Translator& t, uint16_t number) {
  if (t.list == 0) return;
  char text[8];
  char* end = text + sizeof text;
  char* begin = decimal_digits(number, end);
  *--begin = '_';
  genlist_s(t, std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

// The digits of a line number, from those of the one before: lines mostly
// follow at steps of 10, so only a carry changes them.
std::string_view line_number_text(Translator& t, uint16_t number) {
  auto& listed = t.listed_line;
  constexpr uint8_t kEnd = sizeof listed.text;
  if (!listed.made || number != listed.number) {
    // At most 5 digits: begin >= 3, so a carry always has room.
    if (listed.made && number == listed.number + 10 && listed.begin >= 1 && listed.begin <= kEnd - 2) {
      int i = kEnd - 2;  // the tens
      while (i >= listed.begin && listed.text[i] == '9') listed.text[i--] = '0';
      if (i >= listed.begin)
        ++listed.text[i];
      else
        listed.text[--listed.begin] = '1';
    } else {
      listed.begin = static_cast<uint8_t>(decimal_digits(number, listed.text + kEnd) - listed.text);
    }
    listed.made = true;
    listed.number = number;
  }
  return std::string_view(listed.text + listed.begin, kEnd - listed.begin);
}

constexpr std::size_t kFew = 8;  // copied a byte at a time

[[gnu::always_inline]] inline void emit_text(Translator& t, std::string_view text) {
  std::size_t n = text.size();
  if (n <= kFew && t.obj_point <= kRecordDataEnd - kFew) {
    unsigned char* to = t.obj_buf + t.obj_point;
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(text[i]);
    t.obj_point += n;
    t.obj_cc = static_cast<int16_t>(t.obj_cc + static_cast<int16_t>(n));
  } else if (n <= kShortCopy && t.obj_point <= kRecordDataEnd - kShortCopy) {
    copy_short(reinterpret_cast<char*>(t.obj_buf + t.obj_point), text.data(), n);
    t.obj_point += n;
    t.obj_cc = static_cast<int16_t>(t.obj_cc + static_cast<int16_t>(n));
  } else {
    genco_text(t, text);
  }
  if (t.list == 0) return;
  if (n <= kFew && t.lst_buf.size() <= kListingRoomEnd - kFew)
    t.lst_buf.append_few(text.data(), n);
  else
    genlist_s(t, text);
}

// genco_c, inline.
void record_byte(Translator& t, uint8_t byte) {
  if (t.obj_point < kRecordDataEnd) {
    t.obj_buf[t.obj_point++] = byte;
    ++t.obj_cc;
  } else {
    t.obj_overflow = true;
  }
}

// ---- Directives -------------------------------------------------------

void do_page(Translator& t) {
  t.con.printf("Seconda pagina a %xH %uD\n", static_cast<unsigned>(t.file_loc),
               static_cast<unsigned>(t.file_loc));
  t.line_c = kPage2FirstLine;
  t.xpage_flg = 1;
}

// The name after PROC; false (reported) when there is none.
bool read_scope_name(Translator& t) {
  if (!read_token(t)) return false;  // reported by the lexer
  if (t.tok_cod == TK_IDENT) return true;
  error(t, kErrIdentExpected);
  return false;
}

void do_include(Translator& t) {
  if (t.includer) {
    error(t, kErrNestedInclude);
    abort_compile(t);
  }
  nxt_tok(t);
  // Pass 1 has refused any other form already; checked again so that no
  // name can be cut to another file's name.
  std::string_view quoted = t.token.view();
  if (t.tok_cod != TK_STRING || quoted.size() < 2 || quoted.size() - 2 > kMaxIncludeName) {
    error(t, kErrBadFileName);
    abort_compile(t);
  }
  t.file_included.assign(quoted.substr(1, quoted.size() - 2));
  t.includer = std::move(t.inp_fp);
  t.inp_fp = open_input(t, t.file_included.view());
  if (!t.inp_fp) {
    error(t, kErrIncludeNotFound);
    abort_compile(t);
  }
  if (t.lst_fp)
    t.lst_fp->printf("\n\n'* * * * * inclusione file %s * * * * *\n\n", t.token.c_str());
  t.main_line = t.source_line;
  t.source_line = 0;
}

void do_endinclude(Translator& t) {
  if (!t.includer) {
    error(t, kErrEndincludeAlone);
    abort_compile(t);
  }
  if (!t.inp_fp->close()) abort_compile(t);
  t.inp_fp = std::move(t.includer);
  t.includer.reset();
  if (t.lst_fp) t.lst_fp->printf("\n'#ENDINCLUDE\n\n");
  t.file_included = t.file_in;
  t.source_line = t.main_line;
}

// The directive after '#'; every one but procedure ends the line.
// Returns 1 for END.
int16_t do_directive(Translator& t) {
  switch (t.tok_cod) {
    case TK_DECLVAR:
      t.ignore = kIgnoreSkip;
      break;
    case TK_END:
      return 1;
    case TK_PAGE:
      do_page(t);
      break;
    case TK_PROC:
      if (read_scope_name(t)) t.ThisProc.assign(t.token.view());
      break;
    case TK_IF:
      if (valu_exp(t) == 0) t.ignore = kIgnoreSkip;
      break;
    case TK_ENDPROC:
      t.ThisProc = "Main";
      break;
    case TK_INCLUDE:
      do_include(t);
      break;
    case TK_ENDINCLUDE:
      do_endinclude(t);
      break;
    case TK_NUM:
      valu_exp(t);
      t.ignore = kIgnoreNoComments;
      break;
    default:
      break;
  }
  return 0;
}

// procedure Name: the next symbol lookup searches the scope Name. Leaves
// the token after the name read, to be compiled with the line; without a
// name, the token in its place (a refused one included).
void do_procedure(Translator& t) {
  if (!read_token(t)) return;
  if (t.tok_cod != TK_IDENT) return error(t, kErrIdentExpected);
  t.ProcToSrch.assign(t.token.view());
  t.SrchProc = 1;
  if (t.observer) t.observer->scope_named(t);
  nxt_tok(t);
}

// ---- Line end ---------------------------------------------------------

// A line number past 32767 has wrapped to a negative one: the program
// leaves the range of its format (labels would read as "-32766").
void check_line_number(Translator& t) {
  if (t.line_c >= 0 || t.line_number_overflow) return;
  t.line_number_overflow = true;
  error(t, kErrLineNumberTooHigh);
}

void end_line(Translator& t) {
  check_line_number(t);
  if (t.obj_overflow) error(t, kErrRecordTooLong);
  finish_record(t);
  end_listing_line(t);
  put_line(t);
  t.line_c = static_cast<int16_t>(t.line_c + 10);
}

// ---- Tokens -----------------------------------------------------------

char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A keyword is listed in capitals with a blank on each side. The token is
// spelled as the entry's keyword in some letter case, so that the text of
// the entry serves every token it stands for.
[[gnu::noinline]] uint8_t make_keyword_listing(const tab1& kw, char* text) {
  static_assert(decltype(tab1::id)::max_len + 2 <= NameLookup::kKeywordListing);
  std::size_t n = 0;
  text[n++] = ' ';
  for (char c : kw.id.view()) text[n++] = upper_case(c);
  text[n++] = ' ';
  return static_cast<uint8_t>(n);
}

void list_keyword(Translator& t, int kw) {
  char* text = t.names.keyword_listing[kw].data();
  uint8_t& size = t.names.keyword_listing_size[kw];
  if (size == 0) size = make_keyword_listing(t.rw_tab[kw], text);
  genlist_s(t, std::string_view(text, size));
}

void emit_keyword(Translator& t, int kw) {
  const tab1& entry = t.rw_tab[kw];
  record_byte(t, static_cast<uint8_t>(entry.cod1 & 0xFF));
  if (entry.bytes == 2) record_byte(t, static_cast<uint8_t>(entry.cod2 & 0xFF));
  if (t.list != 0) list_keyword(t, kw);
}

// The value of a 'C' or 'S' entry: the characters after the opening quote
// up to the closing one, which must lie within positions 1 .. 39.
std::string_view value_text(Translator& t, const tab2& e, bool* closed) {
  std::string_view kval = e.kval.view();
  std::size_t end = 1;
  while (end <= kValueScanEnd && end < kval.size() && kval[end] != '"') ++end;
  *closed = end < kval.size() && kval[end] == '"';
  if (!*closed) error(t, kErrInternal);
  return end > 1 ? kval.substr(1, end - 1) : std::string_view();
}

[[gnu::noinline]] void emit_symbol_slowly(Translator& t, const tab2& e) {
  bool closed = false;
  switch (e.typ) {
    case 'V':
    case 'F':
      emit_text(t, e.Tsym.view());
      break;
    case 'C':
      emit_text(t, value_text(t, e, &closed));
      break;
    case 'S': {
      std::string_view text = value_text(t, e, &closed);
      emit_text(t, "\"");
      emit_text(t, text);
      if (closed) emit_text(t, "\"");
      break;
    }
    case 'L':
    case 'P':
      genco_a(t, e.line);
      genlist_i(t, static_cast<uint16_t>(e.line));
      break;
    default:
      error(t, kErrInternal);
      break;
  }
}

// Where the bytes at p stand from the start of the state record.
uint32_t offset_in(const Translator& t, const char* p) {
  return static_cast<uint32_t>(p - reinterpret_cast<const char*>(&t));
}

// What emit_symbol_slowly puts in the line, as one text of the entry where
// it is one: a variable's Tsym, a constant's value, a string constant's
// value with its quotes (the opening quote is kval's first character).
void make_symbol_text(const Translator& t, const tab2& e, SymbolText& text) {
  text.kind = SymbolText::kOther;
  if ((e.typ == 'L' || e.typ == 'P') && e.line >= 0) {  // the same digits in the record and the listing
    char* end = text.digits + sizeof text.digits;
    char* begin = decimal_digits(static_cast<uint16_t>(e.line), end);
    text.kind = SymbolText::kPlain;
    text.at = offset_in(t, begin);
    text.size = static_cast<uint8_t>(end - begin);
    return;
  }
  if (e.typ == 'V' || e.typ == 'F') {
    text.kind = SymbolText::kPlain;
    text.at = offset_in(t, e.Tsym.c_str());
    text.size = static_cast<uint8_t>(e.Tsym.size());
    return;
  }
  if (e.typ != 'C' && e.typ != 'S') return;
  std::string_view kval = e.kval.view();
  if (e.typ == 'S' && (kval.empty() || kval[0] != '"')) return;
  std::size_t end = 1;
  while (end <= kValueScanEnd && end < kval.size() && kval[end] != '"') ++end;
  bool closed = end < kval.size() && kval[end] == '"';
  text.kind = closed ? SymbolText::kPlain : SymbolText::kFaulty;
  if (e.typ == 'C') {
    text.at = offset_in(t, e.kval.c_str() + 1);
    text.size = static_cast<uint8_t>(end > 1 ? end - 1 : 0);
  } else {
    text.at = offset_in(t, e.kval.c_str());
    text.size = static_cast<uint8_t>(closed ? end + 1 : end);
  }
}

std::string_view symbol_bytes(const Translator& t, const SymbolText& text) {
  return std::string_view(reinterpret_cast<const char*>(&t) + text.at, text.size);
}

// An entry whose text is not worked out yet, is faulty or is not one text.
[[gnu::noinline]] void emit_unusual_symbol(Translator& t, int16_t entry) {
  const tab2& e = t.us_tab[entry];
  SymbolText& text = t.names.texts[entry];
  if (text.kind == SymbolText::kUnknown) make_symbol_text(t, e, text);
  if (text.kind == SymbolText::kOther) return emit_symbol_slowly(t, e);
  if (text.kind == SymbolText::kFaulty) error(t, kErrInternal);
  emit_text(t, symbol_bytes(t, text));
}

void emit_symbol(Translator& t, int16_t entry) {
  const SymbolText& text = t.names.texts[entry];
  if (text.kind != SymbolText::kPlain) return emit_unusual_symbol(t, entry);
  emit_text(t, symbol_bytes(t, text));
}

void compile_identifier(Translator& t) {
  NameMeaning meaning = srch_name(t);
  if (meaning.keyword > 0 && meaning.keyword < kKeywordTableSize) return emit_keyword(t, meaning.keyword);
  int16_t idx = meaning.symbol;
  if (idx <= 0 || idx >= kSymbolTableSize) return error(t, kErrUndeclared);
  if (t.observer) t.observer->used(t, idx);
  emit_symbol(t, idx);
}

void emit_number(Translator& t) {
  if (t.obj_point <= kRecordDataEnd - 3) {
    uint8_t* to = t.obj_buf + t.obj_point;
    to[0] = '_';
    to[1] = static_cast<uint8_t>(t.tok_val & 0xFF);
    to[2] = static_cast<uint8_t>(t.tok_val >> 8);
    t.obj_point += 3;
    t.obj_cc = static_cast<int16_t>(t.obj_cc + 3);
  } else {
    genco_c(t, '_');
    genco_i(t, t.tok_val);
  }
  list_number(t, t.tok_val);
}

// The number a numeric constant stands for: an optional minus and decimal
// digits after the opening quote, in 16 bits. False when it holds none.
bool constant_number(const tab2& e, uint16_t* value) {
  std::string_view kval = e.kval.view();
  std::size_t i = 1;
  bool negative = i < kval.size() && kval[i] == '-';
  if (negative) ++i;
  if (i >= kval.size() || !is_digit(kval[i])) return false;
  uint16_t n = 0;
  for (; i < kval.size() && is_digit(kval[i]); ++i)
    n = static_cast<uint16_t>(n * 10 + (kval[i] - '0'));
  *value = negative ? static_cast<uint16_t>(-n) : n;
  return true;
}

// '_' and a name: the name's value as a compile-time number.
void compile_number_ref(Translator& t) {
  nxt_tok(t);
  int16_t idx = srch_symb(t);
  if (idx <= 0 || idx >= kSymbolTableSize) return error(t, kErrUndeclared);
  if (t.observer) t.observer->used(t, idx);
  const tab2& e = t.us_tab[idx];
  if (e.typ == 'C') {
    if (!constant_number(e, &t.tok_val)) error(t, kErrConstantExpected);
  } else if (e.typ == 'L' || e.typ == 'P') {
    t.tok_val = static_cast<uint16_t>(e.line);
  } else {
    error(t, kErrKindNotAllowed);
  }
  emit_number(t);
}

constexpr bool every_operator_has_two_characters() {
  for (const OperatorCode& op : kOperators)
    if (op.text[0] == '\0' || op.text[1] == '\0' || op.text[2] != '\0') return false;
  return true;
}
static_assert(every_operator_has_two_characters(), "compile_operator compares two characters");

void compile_operator(Translator& t) {
  for (const OperatorCode& op : kOperators) {
    if (t.tok_nam[0] != op.text[0] || t.tok_nam[1] != op.text[1] || t.tok_nam.size() != 2) continue;
    for (int i = 0; i < op.count; ++i) genco_c(t, op.bytes[i]);
    genlist_s(t, op.text);
    return;
  }
  error(t, kErrInternal);
}

// The record byte of every single character, from kCharacters.
constexpr std::array<uint8_t, 256> kCharacterBytes = [] {
  std::array<uint8_t, 256> bytes{};
  for (int c = 0; c < 256; ++c) bytes[c] = static_cast<uint8_t>(c);
  for (const CharacterCode& code : kCharacters) bytes[static_cast<unsigned char>(code.ch)] = code.byte;
  return bytes;
}();

uint8_t character_code(char c) { return kCharacterBytes[static_cast<unsigned char>(c)]; }

[[gnu::noinline]] void compile_string(Translator& t) {
  genco_c(t, '"');
  genco_s(t, t.token.view());
  genco_c(t, '"');
  genlist_s(t, t.token.view());
}

void compile_character(Translator& t) {
  if (t.tok_cod != TK_CHAR && t.tok_cod != TK_STRING) {
    error(t, kErrInternal);
    note_directive_spelling(t);
  }
  char first = t.tok_nam.c_str()[0];
  if (first == '"') return compile_string(t);
  record_byte(t, character_code(first));
  if (t.list != 0) genlist_c(t, first);
}

}  // namespace

int16_t comp_line(Translator& t) {
  if (t.ignore == kIgnoreSkip) {
    nxt_tok(t);
    if (is_hash(t)) {
      nxt_tok(t);
      if (t.tok_cod == TK_ENDIF || t.tok_cod == TK_END) t.ignore = kIgnoreOff;
    }
    return 0;
  }
  t.obj_overflow = false;
  t.empty = 1;
  genco_i(t, static_cast<uint16_t>(t.line_c));
  if (t.list != 0) genlist_s(t, line_number_text(t, static_cast<uint16_t>(t.line_c)));
  t.obj_cc = 2;
  // A token the lexer refused (reported by it) leaves the one before in
  // place: it is passed over, not encoded a second time.
  for (nxt_tok(t);; nxt_tok(t)) {
    if (is_hash(t)) {
      nxt_tok(t);
      if (t.tok_cod != TK_procedure) return do_directive(t);
      do_procedure(t);
    }
    if (t.tok_refused) continue;
    if (t.tok_cod == TK_CR) {
      if (t.empty != 1) end_line(t);
      return 0;
    }
    comp_tok(t);
  }
}

void comp_tok(Translator& t) {
  switch (t.tok_cod) {
    case TK_IDENT:
      return compile_identifier(t);
    case TK_NUM:
      return emit_number(t);
    case TK_NUMREF:
      return compile_number_ref(t);
    case TK_OP2:
      return compile_operator(t);
    default:
      return compile_character(t);
  }
}
