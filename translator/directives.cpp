#include "directives.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "diagnostics.h"
#include "expressions.h"
#include "lexer.h"
#include "library_io.h"
#include "platform/files.h"
#include "run_files.h"
#include "state.h"
#include "symbols.h"

namespace {

constexpr std::size_t kMaxValueText = 40;  // quotes included
constexpr int16_t kSecondPageLine = 18000;

bool starts_with(const Translator& t, char c) { return t.tok_nam[0] == c; }
bool is_single(const Translator& t, char c) { return t.tok_cod == TK_CHAR && starts_with(t, c); }

[[noreturn]] void fatal(Translator& t, int16_t er_cod) {
  error(t, er_cod);
  abort_compile(t);
}

// The token of a name position; false (error 10) when it holds no name.
bool read_name(Translator& t) {
  if (!read_token(t)) return false;  // already reported by the lexer
  if (t.tok_cod == TK_IDENT) return true;
  error(t, kErrIdentExpected);
  return false;
}

// The value text of a string or text constant, from the string constant
// just read (read_ok false: none was read). Always fits kval and ends in
// its closing quote, which pass 2 looks for.
void set_string_value(Translator& t, bool read_ok) {
  if (!read_ok || t.tok_cod != TK_STRING) {
    error(t, kErrStringExpected);
    t.token = "\"\"";
    return;
  }
  if (t.token.size() > kMaxValueText) {
    error(t, kErrConstantTooLong);
    t.token.truncate(kMaxValueText - 1);
    t.token.push_back('"');
  }
}

// Where the frame of a block stands after the token just read.
enum class Frame { kName, kNextToken, kNextLine, kEnd };

// The frame shared by declaration and constant blocks: end of line, a '#'
// ending the block, a comma before a name, the bare word END.
Frame block_frame(Translator& t) {
  if (!read_token(t)) return Frame::kNextToken;
  if (t.tok_cod == TK_CR) return Frame::kNextLine;
  if (starts_with(t, '#')) {
    nxt_tok(t);
    if (t.tok_cod != TK_END) error(t, kErrEndExpected);
    return Frame::kEnd;
  }
  if (is_single(t, ',')) {
    if (!read_token(t)) return Frame::kNextToken;
    if (t.tok_cod == TK_CR) {  // a comma at the end of the line
      error(t, kErrIdentExpected);
      return Frame::kNextLine;
    }
  }
  if (t.tok_cod == TK_END) return Frame::kEnd;
  return Frame::kName;
}

// Where reading goes on after one declaration of a block.
enum class After { kSameLine, kNextLine, kEndBlock };

After declare_name(Translator& t, char kind) {
  if (t.tok_cod != TK_IDENT) {
    error(t, kErrIdentExpected);
    return After::kSameLine;
  }
  int16_t found = srch_symb(t);
  if (found && t.us_tab[found].proc.view() == t.ThisProc.view()) error(t, kErrRedefined);
  t.type = kind;
  add_symb(t);
  return After::kSameLine;
}

// Passes over the rest of the line (the cursor then stays on its end).
void skip_rest_of_line(Translator& t) {
  do nxt_tok(t);
  while (t.tok_cod != TK_CR);
}

// One constant: name, then '$' and a string, '=' and a string, or '=' and
// an expression that takes the rest of the line.
After declare_constant(Translator& t) {
  if (t.tok_cod != TK_IDENT) {
    error(t, kErrIdentExpected);
    skip_rest_of_line(t);
    return After::kNextLine;
  }
  if (srch_symb(t)) error(t, kErrRedefined);
  t.mnemo = t.token;
  bool read_ok = read_token(t);
  if (read_ok && is_single(t, '$')) {
    t.type = 'S';
    set_string_value(t, read_token(t));
    add_symb(t);
    return After::kSameLine;
  }
  if (!read_ok || !is_single(t, '=')) {
    error(t, kErrEqualsExpected);
    return After::kEndBlock;
  }
  t.type = 'C';
  if (sbircia_char(t) == '"') {
    set_string_value(t, read_token(t));
    add_symb(t);
    return After::kSameLine;
  }
  char value[16] = {'"'};
  char* end = std::to_chars(value + 1, value + sizeof value - 1, valu_exp(t)).ptr;
  *end++ = '"';
  t.token.clear();
  t.token.append_fitting(std::string_view(value, static_cast<std::size_t>(end - value)));  // at most 8
  add_symb(t);
  return After::kNextLine;
}

// The lines of a declaration or constant block up to its END, each name
// handed to declare.
template <typename Declare>
void read_block(Translator& t, Declare declare) {
  get_line(t);
  for (;;) {
    switch (block_frame(t)) {
      case Frame::kEnd:
        return;
      case Frame::kNextLine:
        get_line(t);
        break;
      case Frame::kNextToken:
        break;
      case Frame::kName:
        switch (declare(t)) {
          case After::kEndBlock:
            return;
          case After::kNextLine:
            get_line(t);
            break;
          case After::kSameLine:
            break;
        }
        break;
    }
  }
}

void label(Translator& t) {
  if (!read_name(t)) return;
  if (srch_symb(t)) error(t, kErrRedefined);
  t.type = 'L';
  add_symb(t);
}

void procedure(Translator& t) {
  if (!read_name(t)) return;
  if (srch_symb(t)) error(t, kErrRedefined);
  t.ThisProc = t.token;
  t.type = 'P';
  add_symb(t);
}

// Passes over the lines of a false block up to its ENDIF; an END or an
// IF met on the way ends the skip with an error.
void skip_false_block(Translator& t) {
  for (;;) {
    get_line(t);
    if (!read_token(t) || !starts_with(t, '#')) continue;
    nxt_tok(t);
    if (t.tok_cod == TK_ENDIF) return;
    if (t.tok_cod == TK_END) return error(t, kErrEndifExpected);
    if (t.tok_cod == TK_IF) return error(t, kErrNestedIf);
  }
}

void conditional(Translator& t) {
  if (valu_exp(t) != 0) return;
  if (t.observer) t.observer->false_block(t, true);
  skip_false_block(t);
  if (t.observer) t.observer->false_block(t, false);
}

void include_file(Translator& t) {
  if (t.includer) fatal(t, kErrNestedInclude);
  if (!read_token(t) || t.tok_cod != TK_STRING) fatal(t, kErrBadFileName);
  std::string_view quoted = t.token.view();
  std::string_view name = quoted.substr(1, quoted.size() - 2);
  // The name must fit file_included whole (an 8.3 name).
  // The name must fit file_included whole (an 8.3 name); a NUL byte would
  // cut it to the name of another file.
  if (name.size() > decltype(t.file_included)::max_len) fatal(t, kErrBadFileName);
  if (name.find('\0') != std::string_view::npos) fatal(t, kErrBadFileName);
  t.file_included = name;
  auto stream = open_input(t, name);
  if (!stream) fatal(t, kErrIncludeNotFound);
  t.includer = std::move(t.inp_fp);
  t.inp_fp = std::move(stream);
  t.main_line = t.source_line;
  t.source_line = 0;
}

void end_include(Translator& t) {
  if (!t.includer) fatal(t, kErrEndincludeAlone);
  if (!t.inp_fp->close()) abort_compile(t);
  t.inp_fp = std::move(t.includer);
  t.includer.reset();
  t.file_included = t.file_in;
  t.source_line = t.main_line;
}

}  // namespace

int16_t directive_p1(Translator& t) {
  nxt_tok(t);
  switch (t.tok_cod) {
    case TK_END:
      t.con.printf("Passata #1 completata\n");
      return 1;
    case TK_DECLVAR:
      read_block(t, [](Translator& s) { return declare_name(s, 'V'); });
      break;
    case TK_DECLFAST:
      read_block(t, [](Translator& s) { return declare_name(s, 'F'); });
      break;
    case TK_DECLCONST:
      read_block(t, declare_constant);
      break;
    case TK_LABEL:
      label(t);
      break;
    case TK_PROC:
      procedure(t);
      break;
    case TK_ENDPROC:
      t.ThisProc = "Main";
      break;
    case TK_IF:
      conditional(t);
      break;
    case TK_PAGE:
      t.line_c = kSecondPageLine;
      break;
    case TK_INCLUDE:
      include_file(t);
      break;
    case TK_ENDINCLUDE:
      end_include(t);
      break;
    case TK_CODE:
    case TK_ENDIF:
    case TK_procedure:
      break;
    default:
      error(t, kErrUnknownDirective);
      break;
  }
  return 0;
}
