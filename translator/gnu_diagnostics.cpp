#include "gnu_diagnostics.h"

#include <algorithm>
#include <utility>
#include <string_view>

#include "directive_names.h"
#include "error_messages.h"
#include "keywords.h"
#include "library_io.h"
#include "lexer.h"
#include "platform/files.h"
#include "run_files.h"
#include "state.h"

namespace {

// Index of the newline that ends the text of line (or its size).
std::size_t line_end(const Translator& t) {
  std::string_view text = t.line.view();
  std::size_t newline = text.find('\n');
  return newline == std::string_view::npos ? text.size() : newline;
}

// The index in line the heading points at: the token it shows when that
// was read from this line, else the cursor, at most the line's end.
std::size_t pointed_index(const Translator& t) {
  if (t.token_start != Translator::kNoIndex) return std::min(t.token_start, line_end(t));
  return std::min(t.source, line_end(t));
}

// The file of the current line as found from the folder kaldo started in:
// the included file while one is being read; the source otherwise, also
// while an #INCLUDE line names a file that cannot be opened (file_included
// already holds that name then).
std::string source_file_name(const Translator& t) {
  bool in_included = t.includer && t.inp_fp;
  return dos_resolve(run_path(t, in_included ? t.file_included.view() : t.file_in.view()));
}

// "FILE:LINE:COLUMN: " of a place.
std::string place_text(const SourcePlace& place) {
  return place.file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
}

// How the keyword spelled like a directive name is written so that it is
// no directive: as the keyword table writes it when that differs from the
// directive name, else with a capital first letter and the rest in lower
// case (IF: If, procedure: Procedure).
std::string keyword_spelling(std::string_view in_table, std::string_view directive) {
  if (in_table != directive) return std::string(in_table);
  std::string text(directive);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 0 && c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') text[i] = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool is_directive_word(int16_t tok_cod) {
  return tok_cod >= kFirstDirectiveCode && tok_cod < kFirstDirectiveCode + kDirectiveCount &&
         tok_cod != TK_LABEL;
}

// Whether a line is '#' and CODE, blanks around them allowed.
bool is_code_line(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string_view::npos || line.substr(i, 4) != "CODE") return false;
  char after = i + 4 < line.size() ? line[i + 4] : '\n';
  bool letter_or_digit = (after >= 'A' && after <= 'Z') || (after >= 'a' && after <= 'z') ||
                         (after >= '0' && after <= '9');
  return !letter_or_digit;
}

// The likely cause of an irregular end, and the line it points at.
std::pair<std::size_t, std::string> irregular_end_cause(const Translator& t, std::size_t last) {
  if (t.includer)
    return {last, "no #ENDINCLUDE ends this included file; it is the included file's last "
                  "line, not a line of the main file"};
  if (t.pass < 2) return {last, "no #END ends the program; it is the source's last line"};
  if (!t.code_met && t.passed_over_code)
    return {t.line_passed_over,
            "#CODE on the first line is passed over; put a declaration block before it"};
  if (!t.code_met) return {last, "no #CODE after the first line starts the program lines"};
  return {last, "no #END after #CODE; an #END that closes a #DECLVAR block or a false #IF "
                "after #CODE does not end the program"};
}

}  // namespace

std::optional<std::string> directive_spelling_note(Translator& t) {
  if (!is_directive_word(t.tok_cod)) return std::nullopt;
  int entry = srch_rw(t);
  if (entry == 0) return std::nullopt;
  std::string_view word = t.token.view();
  return std::string(word) + " is a directive name; the keyword is written " +
         keyword_spelling(t.rw_tab[entry].id.view(), word);
}

void note_directive_spelling(Translator& t) {
  bool listing = t.list == 1 && t.lst_fp;
  bool to_screen = t.gnu_diagnostics || !listing;
  if (!to_screen && !t.observer) return;
  std::optional<std::string> text = directive_spelling_note(t);
  if (!text) return;
  if (t.observer) t.observer->noted(t, *text);
  if (!to_screen) return;
  std::optional<SourcePlace> place = error_place(t, kErrInternal);
  std::string line = place ? place_text(*place) : std::string("kaldo: ");
  t.con.warn(line + "note: " + *text);
}

void note_line_passed_over(Translator& t) {
  t.line_passed_over = t.line_first_physical;
  t.passed_over_code = is_code_line(t.line.view());
}

void report_irregular_end(Translator& t) {
  if (!t.gnu_diagnostics || !t.inp_fp) return;
  std::size_t last = std::max<std::size_t>(t.inp_fp->lines_read(), 1);
  std::string file = source_file_name(t);
  t.con.warn(place_text({file, last, 1}) + "error: " + kIrregularEndText);
  auto [line, cause] = irregular_end_note(t);
  t.con.warn(place_text({file, line, 1}) + "note: " + cause);
}

std::pair<std::size_t, std::string> irregular_end_note(const Translator& t) {
  std::size_t last = t.inp_fp ? std::max<std::size_t>(t.inp_fp->lines_read(), 1) : 1;
  return irregular_end_cause(t, last);
}

std::optional<SourcePlace> error_line_column(const Translator& t, int16_t er_cod) {
  if (!has_source_place(er_cod) || t.pass < 1 || t.line_first_physical == 0) return std::nullopt;
  SourcePlace place{{}, t.line_first_physical, 0};
  std::size_t index = pointed_index(t);
  if (t.join_at != Translator::kNoIndex && index >= t.join_at) {
    // On the continuation line, whose first column holds the dropped '&'.
    place.line += 1;
    place.column = index - t.join_at + 2;
  } else {
    place.column = index + 1;
  }
  return place;
}

std::optional<SourcePlace> error_place(const Translator& t, int16_t er_cod) {
  std::optional<SourcePlace> place = error_line_column(t, er_cod);
  if (place) place->file = source_file_name(t);
  return place;
}

bool take_diagnostics_option(Translator& t, std::vector<const char*>& args, const char* env) {
  constexpr std::string_view kOption = "--diagnostics";
  std::optional<std::string_view> from_option;
  std::vector<const char*> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (i > 0 && a.substr(0, kOption.size()) == kOption &&
        (a.size() == kOption.size() || a[kOption.size()] == '=')) {
      from_option = a.substr(std::min(a.size(), kOption.size() + 1));
      continue;
    }
    kept.push_back(args[i]);
  }
  std::string format(from_option ? *from_option : std::string_view(env ? env : ""));
  if (from_option && format.empty()) {
    t.con.warn("kaldo: --diagnostics needs a format: --diagnostics=gnu");
    return false;
  }
  if (!format.empty() && format != "gnu") {
    t.con.warn("kaldo: unknown diagnostics format '" + format + "'" +
               (from_option ? "" : " in KALDO_DIAGNOSTICS") + "; the known one is gnu");
    return false;
  }
  t.gnu_diagnostics = format == "gnu";
  args = std::move(kept);
  return true;
}

std::string gnu_diagnostic(const Translator& t, int16_t er_cod, std::string_view detail) {
  std::string text = error_message(er_cod);
  if (!detail.empty()) text.append(": ").append(detail);
  text += " [" + std::to_string(er_cod) + "]";
  std::optional<SourcePlace> place = error_place(t, er_cod);
  if (!place) return "kaldo: error: " + text;
  return place_text(*place) + "error: " + text;
}
