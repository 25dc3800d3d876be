// An editor's text read as kaldo reads it, outside a run: its lines as
// get_line makes them (comment and blank lines told apart, a continuation
// line joined), each cut into tokens by kaldo's own lexer, with the byte
// range of every token in the text; and kaldo's own look-ups in the tables
// a finished run left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lexer.h"

struct Translator;

namespace lsp {

struct SourceToken {
  std::size_t begin = 0, end = 0;  // bytes of the text
  int16_t code = 0;                // kaldo's token code (lexer.h); never the end of line
  std::string text;                // an identifier or a string as token holds it, else the class text
  bool is(char c) const { return code == TK_CHAR && text.size() == 1 && text[0] == c; }
};

struct SourceLine {
  enum Kind : uint8_t { kProgram, kComment, kBlank };
  Kind kind = kProgram;
  std::size_t line = 0;             // 0-based number of its first physical line
  std::size_t last_line = 0;        // of its last one (the continuation's when joined)
  std::size_t begin = 0, end = 0;   // its first byte; the end of its text (before the line end)
  std::size_t comment = std::string::npos;  // where a comment after its tokens begins
  std::vector<SourceToken> tokens;  // the end of line left out
};

// The lines of text up to a byte 0x1A, where a text-mode read ends; CR LF
// counts as a line end, as kaldo reads it.
std::vector<SourceLine> scan_source(std::string_view text);
class KaldoNames;
// The same, lexing in lexer's state record (made once for many scans).
std::vector<SourceLine> scan_source(std::string_view text, KaldoNames& lexer);

// kaldo's look-ups (srch_rw, srch_symb) over the tables of a finished run,
// or over empty tables.
class KaldoNames {
 public:
  explicit KaldoNames(const Translator* analysed);
  ~KaldoNames();
  KaldoNames(const KaldoNames&) = delete;
  KaldoNames& operator=(const KaldoNames&) = delete;

  // The keyword table entry of the name, or 0.
  int keyword(std::string_view name);
  // The symbol entry the name means in scope, or 0; with one_shot, as
  // after `#procedure one_shot`.
  int16_t symbol(std::string_view name, std::string_view scope, std::string_view one_shot = {});
  // Every entry a name in scope reaches (each name once, the entry the
  // look-up gives), in declaration order.
  std::vector<int16_t> visible(std::string_view scope);
  const Translator& tables() const { return *t_; }
  // The state record the look-ups work in; scan_source lexes in one.
  Translator& scratch() { return *t_; }

 private:
  struct Quiet;
  std::unique_ptr<Quiet> screen_;
  std::unique_ptr<Translator> t_;
};

}  // namespace lsp
