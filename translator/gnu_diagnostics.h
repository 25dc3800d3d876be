// Diagnostics in the form compilers use, so that editors and build tools
// can jump to them: "FILE:LINE:COLUMN: error: TEXT [N]", or
// "kaldo: error: TEXT [N]" for an error that has no place in a source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Translator;

// Where an error raised now stands: the file as it can be opened from the
// folder kaldo was started in, its physical line and the 1-based column.
struct SourcePlace {
  std::string file;
  std::size_t line = 0;
  std::size_t column = 0;
};

// The place of error er_cod raised now: none for the errors that concern
// no source line (command line, keyword file, outputs), nor before pass 1
// reads a line.
std::optional<SourcePlace> error_place(const Translator& t, int16_t er_cod);

// The same place without the file's name: its line and column only, found
// without asking the file system.
std::optional<SourcePlace> error_line_column(const Translator& t, int16_t er_cod);

// The line, without its newline, for error er_cod raised now; TEXT is
// the message as the screen shows it, with its detail when there is one.
std::string gnu_diagnostic(const Translator& t, int16_t er_cod, std::string_view detail);

// After error 12 on a word spelled like a directive name that the keyword
// table holds as a keyword (IF, END): "PLACE: note: IF is a directive
// name; the keyword is written If" on standard error, with --diagnostics=gnu
// and, without it, when no listing is made.
void note_directive_spelling(Translator& t);

// The note's text ("IF is a directive name; the keyword is written If")
// after error 12 on such a word, or nothing.
std::optional<std::string> directive_spelling_note(Translator& t);

// Pass 2 has read the line it passes over: notes whether that is #CODE.
void note_line_passed_over(Translator& t);

// The irregular end of the input, with --diagnostics=gnu: an error line at
// the last line of the file that ran out and a note on the likely cause.
void report_irregular_end(Translator& t);

// The note on the irregular end of the input that ran out: the physical
// line (1-based) it points at, and the likely cause.
std::pair<std::size_t, std::string> irregular_end_note(const Translator& t);

// Takes --diagnostics=FORMAT out of args (the last one given wins), else
// reads the format from env (KALDO_DIAGNOSTICS), and sets t.gnu_diagnostics.
// The one format is "gnu"; another value is refused with a message on
// standard error (false: the run must end before anything is read).
bool take_diagnostics_option(Translator& t, std::vector<const char*>& args, const char* env);
