// The translator state record: every field that the concerns of kaldo read
// and write, in one object, so that a test or a fuzzer can run a whole
// translation with a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "directive_names.h"
#include "fixed_text.h"
#include "keywords.h"
#include "listing_line.h"
#include "table_index.h"
#include "platform/console.h"
#include "platform/files.h"

class SourceFiles;
class RunObserver;

// A user symbol (symbol table entry).
struct tab2 {
  Text<30> id;     // source name
  char typ = 0;    // kind letter: V F C S L P
  Text<3> Tsym;    // generated target name (V: two characters, F: one)
  int16_t line = 0;  // line number of a label or procedure
  Text<41> kval;   // value text of a constant, with its quotes
  Text<30> proc;   // owning scope: "Main" or a procedure name
};

constexpr int kSymbolTableSize = 400;   // entry 0 unused
constexpr int kObjBufSize = 130;

// What a symbol entry puts in a line (line_compiler.cpp): `size` bytes at
// `at` bytes from the start of the state record (in the entry's Tsym, its
// kval or the digits here), after the internal error when kFaulty; kind 0:
// not worked out yet.
struct SymbolText {
  enum Kind : uint8_t { kUnknown, kPlain, kFaulty, kOther };
  Kind kind;
  uint8_t size;
  uint32_t at;
  char digits[6];  // a label's line number
};

// Every name of both tables spelled exactly once, with the keyword it
// stands for in any letter case and its newest symbol entry, and each
// symbol entry's scope as a number (0: Main), so that an identifier takes
// one probe and no scope name is compared while the current scope stays.
// Only built_symbols is set here: the first lookup builds the rest (writing
// every part before it is read), so that a run without identifiers does
// not touch its pages.
struct NameLookup {
  static constexpr int kMaxNames = kSymbolTableSize + kKeywordTableSize;
  static constexpr std::size_t kKeywordListing = 32;
  TableIndex<2048> index{TableIndex<2048>::Uncleared{}};  // slots hold name numbers
  int16_t names;
  int16_t built_symbols = -1;   // usymb_idx when it was built
  int16_t keyword_end;          // the rw_tab entry that ends the keywords indexed (entry 0 when full)
  std::array<int16_t, kMaxNames> keyword;  // 0: no keyword
  std::array<int16_t, kMaxNames> symbol;   // newest entry; 0: none
  std::array<bool, kMaxNames> only_main;   // every entry of the name is in Main
  // What an identifier spelled so means wherever it stands: > 0 its keyword,
  // < 0 minus its only symbol entry when every entry is in Main, 0: the scope decides.
  std::array<int16_t, kMaxNames> answer;
  std::array<int16_t, kMaxNames> spelled;  // entry holding the name: > 0 symbol, < 0 keyword
  std::array<uint64_t, kMaxNames> word;    // a name of up to 8 bytes as a word (table_index.h)
  std::array<uint8_t, kMaxNames> length;
  std::array<int16_t, kSymbolTableSize> scope;
  int16_t scopes;                                     // numbers 1 .. scopes are procedures
  std::array<int16_t, kSymbolTableSize> scope_entry;  // an entry of each scope number
  std::array<uint32_t, kSymbolTableSize> scope_hash;
  Text<30> current_scope_name;  // the ThisProc that current_scope was found for
  int16_t current_scope;
  std::array<SymbolText, kSymbolTableSize> texts;
  // Each keyword's listing text, in capitals between blanks; size 0: not made yet.
  std::array<std::array<char, kKeywordListing>, kKeywordTableSize> keyword_listing;
  std::array<uint8_t, kKeywordTableSize> keyword_listing_size;
};

struct Translator {
  explicit Translator(Console& screen);

  Console& con;  // the screen and the keyboard

  std::unique_ptr<InStream> includer;  // main source, saved during an inclusion
  int16_t line_c = 10;
  int16_t usymb_idx = 0;
  DirectiveTable dir_tab = directive_table();
  int16_t list = 0;
  int16_t xlist = 0;
  uint16_t file_loc = 0;
  int64_t err_count = 0;  // 64 bits: no source has errors enough to make it wrap
  int16_t xpage_flg = 0;
  int16_t ignore = 0;
  Text<30> ThisProc{"Main"};
  int16_t SrchProc = 0;
  int16_t main_line = 0;
  int16_t source_line = 0;
  Text<30> ProcToSrch;
  int16_t empty = 0;
  int16_t obj_cc = 0;
  int16_t pass = 0;
  Text<kListingLineCapacity> lst_buf;  // listing line; its end is where the next character goes
  std::size_t obj_point = 0;  // index into obj_buf
  unsigned char obj_buf[kObjBufSize] = {};
  int16_t type = 0;
  Text<10> last_Tsymb1{"@"};  // '@' comes just before 'A'
  Text<10> last_Tsymb{"A/"};  // '/' comes just before '0'
  Text<30> mnemo;
  Text<31> tok_nam;
  Text<120> token;
  int16_t tok_cod = 0;
  uint16_t tok_val = 0;
  // 1 when the last nxt_tok refused its token (an unterminated string or a
  // '_' before neither digit nor letter, reported as it was read): tok_cod
  // and tok_nam still hold the token before, which is not read again.
  uint8_t tok_refused = 0;
  std::size_t source = 0;  // cursor: index into line
  signed char next_ch = ' ';
  Text<13> file_sym;
  Text<13> file_obj2;
  Text<13> file_obj;
  Text<13> file_included;
  Text<13> file_in;
  Text<13> file_lst;
  std::unique_ptr<OutStream> sym_fp;
  std::unique_ptr<OutStream> obj_fp2;
  std::unique_ptr<OutStream> obj_fp;
  std::unique_ptr<OutStream> lst_fp;
  std::unique_ptr<InStream> inp_fp;
  Text<512> line{"\n\n\n\n"};
  std::array<tab2, kSymbolTableSize> us_tab;
  std::array<tab1, kKeywordTableSize> rw_tab;
  int32_t ltime = 0;

  // Set when the record being built reached its limit; reset at the start
  // of each line.
  bool obj_overflow = false;
  // Set once a record numbered past 32767 has been reported (error 33).
  bool line_number_overflow = false;

  // Hash indexes over the two tables (symbols.cpp, keywords.cpp); they give
  // the results of the linear scans, newest-first and first-match.
  TableIndex<1024> symbol_index;
  std::array<int16_t, kSymbolTableSize> older_same_name{};  // chain per name
  TableIndex<512> keyword_index;

  // Where the current line stands in its file, for diagnostics an editor
  // reads: its first physical line, the index in line where the text of a
  // joined continuation line begins, and the index where the text in token
  // begins (kNoIndex: no continuation; token not read from this line).
  static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
  std::size_t line_first_physical = 0;
  std::size_t join_at = kNoIndex;
  std::size_t token_start = kNoIndex;
  bool gnu_diagnostics = false;  // errors also as FILE:LINE:COLUMN lines
  // Pass 2's way to its #CODE, for the note on an irregular end: the
  // physical line it passes over (0: not read yet), whether that line is
  // #CODE, and whether the #CODE that starts the program lines was met.
  std::size_t line_passed_over = 0;
  bool passed_over_code = false;
  bool code_met = false;

  // Set for a run inside another program (library_run.h): the sources are
  // read through files, the outputs are dropped and none is put on the
  // interrupt's list; observer hears of each error and declaration.
  SourceFiles* files = nullptr;
  RunObserver* observer = nullptr;

  // The calendar clock, replaceable in tests.
  std::time_t (*clock)() = [] { return std::time(nullptr); };
  // The time of the run, read once for both trailers and STAMP (run_time.cpp);
  // in UTC when it comes from SOURCE_DATE_EPOCH.
  std::time_t run_time = 0;
  bool run_time_fixed = false;
  bool run_time_utc = false;

  // The folder part of the source argument exactly as typed: empty, or
  // ending in '/' ("src/", "/abs/path/"). Every file of the run is named
  // relative to it (run_files.cpp); the names above are the bare 8.3 names.
  std::string source_dir;

  // Pass-2 lookups of identifiers (symbols.cpp, line_compiler.cpp).
  NameLookup names;
  // The listing text of the last line number listed (line_compiler.cpp).
  struct {
    bool made = false;
    uint16_t number = 0;
    uint8_t begin = 0;  // the digits are text[begin .. 8)
    char text[8] = {};
  } listed_line;
};
