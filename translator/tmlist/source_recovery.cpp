/*
 * Rebuilds source text from one or two program files and, when given, their symbol report.
 * Recoverer::run first plans the declarations, then turns the bytes of each sound record into
 * tokens, joins these into lines and writes everything out, gathering problems on the way. With a
 * report the declarations are fixed before the records are read; without one, candidates are set
 * up first and those that the records used are declared afterwards. The steps share decls_, which
 * other tables index, and events_, which holds what stands at each gap.
 */
#include "source_recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "detokenizer.h"
#include "kaldo_files.h"
#include "lexer.h"
#include "program_check.h"
#include "recovered_program.h"
#include "report_check.h"
#include "source_symbols.h"
#include "source_tokens.h"
#include "state.h"
#include "sym_reader.h"

namespace {

constexpr uint16_t kFirstLine = 10;
constexpr int kWrapperLine = 10;           // line_c before CODE
constexpr std::size_t kResidueAt = 87;     // trailer bytes left as the record buffer holds them
// Two less than the 40 characters a value text may have, since that limit counts the quotes.
constexpr std::size_t kMaxTextValue = 38;  // characters between the quotes of a constant
constexpr std::size_t kNamesLineWidth = 72;
const std::string kMain(kMainScope);

// A declaration the recovered source makes.
struct Decl {
  // With a report, decls_ has one of these for each row, at the row's own index;
  // place_declarations relies on that to look up left_out and gap.
  char kind = 0;
  std::string name, scope;  // the scope the report shows, by its recovered name
  std::string value;
  int line = 0;
  std::string tsym;  // the generated name the report shows
  std::size_t row = 0;  // the offset of its row in the report
  int symbol = -1;   // in the symbol set, once declared
};

// Something declared at a gap between records. The decls are indexes into decls_: one for a
// procedure or a label, one or more for a run of variables.
struct Event {
  enum Kind { kProc, kLabel, kVars } kind;
  std::vector<int> decls;
};

// Comment text: control characters shown as \xNN, so that nothing ends
// the comment line or the file.
std::string comment_safe(std::string_view s) {
  std::string out;
  for (char c : s) {
    // Through uint8_t, as a plain char may be signed and a byte from 0x80 up would then count as
    // below 0x20.
    auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F)
      out += formatted("\\x%02lX", b);
    else
      out += c;
  }
  return out;
}

// Accepts a quoted number from 0 to 32767 that survives being written as a number. "120" and "0"
// pass; "007" does not, as its zeros would be lost, and "32768" is too large. At most five digits
// are read, so v cannot overflow.
bool canonical_small_number(std::string_view kval, unsigned long* n) {
  if (kval.size() < 3 || kval.front() != '"' || kval.back() != '"') return false;
  std::string_view digits = kval.substr(1, kval.size() - 2);
  if (digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return false;
  unsigned long v = 0;
  for (char c : digits) {
    if (!is_digit(c)) return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  *n = v;
  return v <= 32767;
}

RecoveredSymbol symbol_of(char kind, const std::string& name, const std::string& scope) {
  RecoveredSymbol s;
  s.kind = kind;
  s.name = name;
  s.scope = scope;
  return s;
}

// A text constant takes '$'. Otherwise a value such as "120" in quotes becomes "= _120", and what
// canonical_small_number refuses keeps its quotes.
std::string constant_line(const Decl& d) {
  if (d.kind == 'S') return d.name + " $ " + d.value;
  unsigned long n;
  if (canonical_small_number(d.value, &n)) return d.name + " = _" + std::to_string(n);
  return d.name + " = " + d.value;
}

// Good for one run, since the tables fill up as it goes and are not reset. It keeps references to
// the keyword table and the files, and its records point into the files' bytes and names, so both
// must outlive it.
class Recoverer {
 public:
  Recoverer(const KeywordTable& rw, const RecoveryFiles& files)
      : rw_(rw), files_(files), reserved_(rw), book_(reserved_), keywords_(rw) {}

  // The order matters. events_ is sized by the gaps, so index_gaps comes first; tile_records needs
  // the symbols and scopes of the plan; and the table check needs the constants that tiling makes.
  // report_records comes after write_lines, which can still fault a record.
  Recovery run() {
    program_.add_file(files_.tma, files_.tma_name, kFirstLine, problems_);
    if (files_.tmx) program_.add_file(*files_.tmx, files_.tmx_name, kSecondPageLine, problems_);
    program_.index_gaps();
    events_.resize(static_cast<std::size_t>(program_.gap_count()));
    std::string pre_code;
    if (files_.sym) {
      plan_from_report(pre_code);
    } else {
      plan_without_report();
    }
    tile_records();
    if (!files_.sym) declare_what_was_used(pre_code);
    check_table_size();
    write_lines();
    Recovery out;
    // Put together only now, as constants_made and the names in pre_code depend on the steps
    // above. When pre_code is empty, an empty #DECLVAR block is written, even if there are made
    // constants.
    out.source = header() + pre_code + constants_made() + (pre_code.empty() ? "#DECLVAR\n#END\n" : "") + "#CODE\n";
    walk(false, &out.source);
    out.source += "#END\n";
    report_records();
    check_trailer_residue();
    out.problems = std::move(problems_);
    return out;
  }

 private:
  // ---- Names from the symbol report -----------------------------------

  static std::string fallback_name(char kind) {
    switch (kind) {
      case 'V': return "Var";
      case 'F': return "Fast";
      case 'C': return "Const";
      case 'S': return "Text";
      case 'L': return "Label";
      default: return "Proc";
    }
  }

  // Procedure names become the scopes; every other name is made unique in
  // its scope, the newest declaration of a name keeping it.
  void name_rows(const std::vector<SymbolRow>& rows) {
    // From the name the report shows to the name the source uses. "Main" is entered beforehand and
    // so keeps its name.
    std::map<std::string, std::string> scope_of{{kMain, kMain}};
    auto scope_name = [&](const std::string& reported) {
      auto [it, added] = scope_of.try_emplace(reported, reported);
      if (added && (!is_identifier(reported) || reserved_.reserved(reported))) {
        std::string name = "Proc";
        // The first unusable procedure name becomes Proc and the next Proc2, as long as no scope
        // in the map has that name yet.
        for (int n = 2; scope_of_taken(scope_of, name); ++n) name = "Proc" + std::to_string(n);
        it->second = name;
      }
      book_.add_scope(it->second);
      return it->second;
    };
    // A full pass over the scopes first, so that the lookups in scope_of below find an entry for
    // each row, wherever its procedure stands in the report.
    for (const SymbolRow& row : rows) {
      if (row.kind == 'P') scope_name(row.name);
      scope_name(row.scope);
    }
    decls_.resize(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const SymbolRow& row = rows[k];
      Decl& d = decls_[k];
      d.kind = row.kind;
      // A procedure counts as inside its own scope, not the one its row reports; walk and
      // flush_variables compare scopes on that footing.
      d.scope = row.kind == 'P' ? scope_of[row.name] : scope_of[row.scope];
      d.value = row.value;
      d.line = row.line;
      d.tsym = row.target.substr(0, row.target.find(' '));  // a fast variable's letter is padded
      d.row = row.offset;
      if (row.kind == 'P') d.name = d.scope;
    }
    // Names of "Main" are taken before those of procedures. Within a pass the rows run backwards,
    // so that the newest of several equal names asks first and the older ones have to give way.
    for (bool main_pass : {true, false}) {
      for (std::size_t k = rows.size(); k-- > 0;) {
        Decl& d = decls_[k];
        if (d.kind == 'P' || (d.scope == kMain) != main_pass) continue;
        const std::string& base = rows[k].name;
        bool variable = d.kind == 'V' || d.kind == 'F';
        d.name = book_.take(is_identifier(base) ? base : fallback_name(d.kind), d.scope, variable);
      }
    }
  }

  static bool scope_of_taken(const std::map<std::string, std::string>& scope_of, const std::string& name) {
    for (const auto& [from, to] : scope_of)
      if (to == name) return true;
    return false;
  }

  // ---- Where the report's declarations go ----------------------------

  void plan_from_report(std::string& pre_code) {
    // A faulty report may lack rows, and then the turn of a generated name cannot be counted;
    // hence all_rows_read is true only without faults.
    SymbolReport report = read_symbol_report(*files_.sym);
    for (const FileFault& f : report.faults) report_problem(f, "");
    ReportCheck check = check_report(report.rows, program_.gap_lines(), report.faults.empty());
    for (const RowFault& f : check.faults) report_problem(f.fault, check.left_out[f.row] ? ": left out" : "");
    name_rows(report.rows);
    place_declarations(check);
    symbols_ = std::make_unique<SymbolSet>(true);
    // The symbol set is filled in the order of the source: first what stands before CODE, then
    // what the walk meets. declare compares the generated names that come of this order, so the
    // two calls cannot be swapped. index follows once both are done.
    pre_code = pre_code_text(true);
    walk(true, nullptr);
    symbols_->index();
  }

  void report_problem(const FileFault& f, const char* outcome) {
    problems_.push_back(files_.sym_name + ": offset " + std::to_string(f.offset) + ": " + f.text + outcome);
  }

  // Rows that the check leaves out are not declared; labels and procedures
  // stand at the gaps it found for them.
  void place_declarations(const ReportCheck& check) {
    // The gap of the last label or procedure placed, -1 before the first. Variables wait in
    // pending until the next one shows where they can stand.
    int cursor = -1;
    std::vector<int> pending, hoisted;
    for (int k = 0; k < static_cast<int>(decls_.size()); ++k) {
      Decl& d = decls_[static_cast<std::size_t>(k)];
      if (check.left_out[static_cast<std::size_t>(k)]) continue;
      switch (d.kind) {
        case 'V':
          pending.push_back(k);
          break;
        case 'F':
        case 'C':
        case 'S':
          hoisted.push_back(k);
          break;
        case 'L':
        case 'P': {
          int g = check.gap[static_cast<std::size_t>(k)];
          // Before the new event is added: flush_variables takes the last event at cursor as the
          // owner, and variables it puts at g must come ahead of the label or procedure there.
          flush_variables(pending, cursor, g);
          cursor = g;
          events_[static_cast<std::size_t>(g)].push_back({d.kind == 'P' ? Event::kProc : Event::kLabel, {k}});
          break;
        }
        default:
          problems_.push_back(files_.sym_name + ": offset " + std::to_string(d.row) + ": unknown kind of symbol");
      }
    }
    // Variables after the last label or procedure have no next event, so the very last gap serves
    // as their limit.
    flush_variables(pending, cursor, program_.gap_count() - 1);
    // Constants first, then fast variables, then the variables before CODE.
    for (int k : hoisted)
      if (decls_[static_cast<std::size_t>(k)].kind != 'F') pre_.push_back(k);
    // Moving these ahead of the code does not disturb generated names, because names are counted
    // per kind and each kind keeps its own order.
    for (int k : hoisted)
      if (decls_[static_cast<std::size_t>(k)].kind == 'F') pre_.push_back(k);
    pre_.insert(pre_.end(), pre_variables_.begin(), pre_variables_.end());
  }

  // The variables declared between the event at gap `at` and the next one
  // at gap `next`: those of the scope current at `at` right after it, the
  // others (of "Main", after the procedure has ended) just before `next`.
  void flush_variables(std::vector<int>& pending, int at, int next) {
    if (pending.empty()) return;
    // No label or procedure precedes these variables, so they are declared before CODE.
    if (at < 0) {
      pre_variables_.insert(pre_variables_.end(), pending.begin(), pending.end());
      pending.clear();
      return;
    }
    // There is one at least: the caller added a label or procedure when it moved its cursor here,
    // and nothing has been put at this gap since.
    const Event& last = events_[static_cast<std::size_t>(at)].back();
    const Decl& owner = decls_[static_cast<std::size_t>(last.decls.back())];
    std::string scope = owner.kind == 'P' ? owner.name : owner.scope;
    // Only the leading run counts, which keeps the variables in order. In procedure P, pending
    // scopes P, P, Main give two variables at `at` and one at `next`; a P after that Main would go
    // to `next` as well.
    std::size_t early = 0;
    while (early < pending.size() && decls_[static_cast<std::size_t>(pending[early])].scope == scope) ++early;
    if (early > 0)
      events_[static_cast<std::size_t>(at)].push_back(
          {Event::kVars, std::vector<int>(pending.begin(), pending.begin() + static_cast<long>(early))});
    if (early < pending.size())
      events_[static_cast<std::size_t>(next)].push_back(
          {Event::kVars, std::vector<int>(pending.begin() + static_cast<long>(early), pending.end())});
    pending.clear();
  }

  // ---- Without the report ----------------------------------------------

  // Every variable and fast variable name, and a label for every line
  // number, ready for the records to use; only those used are declared.
  void plan_without_report() {
    // The order here is relied on later: the variables A0 to Z9 fill decls_ from index 0, the fast
    // variables follow from kVariableNames and the labels come last.
    symbols_ = std::make_unique<SymbolSet>(false);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      for (char digit = '0'; digit <= '9'; ++digit) add_unreported('V', std::string{letter, digit});
    for (char letter = 'A'; letter <= 'Z'; ++letter) add_unreported('F', std::string(1, letter));
    // A set, since line numbers can repeat where a second page starts again at 18000, and one
    // label per number is made. Lines of faulty records are left out: they have no source line for
    // a label to stand before.
    std::set<uint16_t> lines;
    for (const Segment& seg : program_.segments())
      for (const Record& rec : seg.records)
        if (rec.fault.empty()) lines.insert(rec.r->line);
    label_prefix_ = "L";
    // Takes the first prefix that is free with every line number, so the labels look alike. If
    // none is, "L" stays and book_ settles the clashes one by one.
    for (const char* prefix : {"L", "Line", "Lbl", "Label"}) {
      bool all_free = true;
      for (uint16_t n : lines) all_free = all_free && book_.free(prefix + std::to_string(n), kMain);
      if (all_free) {
        label_prefix_ = prefix;
        break;
      }
    }
    for (uint16_t n : lines) {
      Decl d;
      d.kind = 'L';
      d.scope = kMain;
      d.line = n;
      d.name = book_.take(label_prefix_ + std::to_string(n), kMain);
      RecoveredSymbol s = symbol_of('L', d.name, kMain);
      s.line = n;
      s.jump_only = true;
      d.symbol = symbols_->add(s);
      decls_.push_back(d);
    }
    symbols_->index();
  }

  void add_unreported(char kind, const std::string& tsym) {
    Decl d;
    d.kind = kind;
    d.scope = kMain;
    d.tsym = tsym;
    d.name = book_.take(tsym, kMain);
    RecoveredSymbol s = symbol_of(kind, d.name, kMain);
    s.tsym = tsym;
    d.symbol = symbols_->add(s);
    decls_.push_back(d);
  }

  // The variables up to the last one used, in the order that generates
  // their names again, and the labels that records name.
  void declare_what_was_used(std::string& pre_code) {
    // Runs after tile_records, whose tokens carry the index of the symbol they name, or a negative
    // one for none.
    std::vector<bool> used(symbols_->size(), false);
    for (const Segment& seg : program_.segments())
      for (const Record& rec : seg.records)
        for (const SourceToken& t : rec.tokens)
          if (t.symbol >= 0 && static_cast<std::size_t>(t.symbol) < used.size()) used[static_cast<std::size_t>(t.symbol)] = true;
    // Names are generated in turn, so a used C4 (index 24) needs the 24 variables before it
    // declared as well, used or not. The highest index of each kind is therefore enough.
    int last_v = -1, last_f = -1;
    std::vector<int> labels;
    for (int k = 0; k < static_cast<int>(decls_.size()); ++k) {
      const Decl& d = decls_[static_cast<std::size_t>(k)];
      if (!used[static_cast<std::size_t>(d.symbol)]) continue;
      if (d.kind == 'V') last_v = k;
      if (d.kind == 'F') last_f = k;
      if (d.kind == 'L') labels.push_back(k);
    }
    // last_f counts from the start of decls_, so kVariableNames is taken off: if C is the last
    // fast variable used, last_f is kVariableNames + 2 and three are declared.
    long variables = (last_v + 1) + (last_f < 0 ? 0 : last_f - kVariableNames + 1);
    long left = static_cast<long>(kMaxSymbols) - variables - static_cast<long>(made_constants());
    // Labels get what the variables and made constants leave of the symbol table. They are sorted
    // by line, so those with the highest numbers are the ones written as numbers instead.
    std::size_t room = left < 0 ? 0 : static_cast<std::size_t>(left);
    if (labels.size() > room) {
      for (std::size_t i = room; i < labels.size(); ++i) write_as_number(decls_[static_cast<std::size_t>(labels[i])].symbol);
      labels.resize(room);
    }
    for (int k = kVariableNames; k <= last_f; ++k) pre_.push_back(k);
    for (int k = 0; k <= last_v; ++k) pre_.push_back(k);
    for (int k : labels) {
      // The line came from a record, so a gap is found; where the number occurs twice, the first
      // record gets the label.
      int g = program_.find_gap(-1, decls_[static_cast<std::size_t>(k)].line, true);
      events_[static_cast<std::size_t>(g)].push_back({Event::kLabel, {k}});
    }
    pre_code = pre_code_text(false);
  }

  std::size_t made_constants() const { return texts_.size() + (empty_name_.empty() ? 0 : 1); }

  // Takes a label out of the records again, leaving its plain text. This has to happen before
  // write_lines joins the tokens. A number token stays a number; other kinds become characters.
  void write_as_number(int symbol) {
    for (Segment& seg : program_.segments())
      for (Record& rec : seg.records)
        for (SourceToken& t : rec.tokens)
          if (t.symbol == symbol) {
            t.kind = t.kind == SourceToken::kNumber ? SourceToken::kNumber : SourceToken::kChar;
            t.text = t.plain;
            t.symbol = -1;
          }
  }

  // ---- Declarations as source text -----------------------------------

  void declare(Decl& d, const std::string& scope) {
    RecoveredSymbol s = symbol_of(d.kind, d.name, scope);
    s.value = d.value;
    s.line = d.line;
    d.symbol = symbols_->add(s);
    // Noted once here and reported by check_table_size, instead of a problem for each declaration
    // refused.
    if (d.symbol < 0) {
      table_full_ = true;
      return;
    }
    const std::string& made = symbols_->at(d.symbol).tsym;
    if ((d.kind == 'V' || d.kind == 'F') && d.tsym != made)
      problems_.push_back(files_.sym_name + ": offset " + std::to_string(d.row) + ": " + d.name + " gets the name " +
                          made + " where the report shows " + d.tsym);
  }

  // A declaration that the report puts in a scope which is not current
  // where it stands (a report that does not fit the files) is made in the
  // current one, under a name free there.
  void declare_in_walk(Decl& d, const std::string& scope) {
    // A procedure is exempt, since walk has just made its name the current scope. Changing the
    // name and scope in d itself lets the later writing walk use the new ones.
    if (d.kind != 'P' && d.scope != scope) {
      d.name = book_.take(d.name, scope, d.kind == 'V' || d.kind == 'F');
      d.scope = scope;
    }
    declare(d, scope);
  }

  void names_lines(const std::vector<int>& decls, std::string& text) {
    std::string line;
    for (int k : decls) {
      const std::string& name = decls_[static_cast<std::size_t>(k)].name;
      // The 1 is the blank between names. A name wider than the limit still gets a line to itself,
      // because an empty line is not broken.
      if (!line.empty() && line.size() + 1 + name.size() > kNamesLineWidth) {
        text += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + name;
    }
    if (!line.empty()) text += line + "\n";
  }

  // Constants and texts share one #DECLCONST block, so they count as the same kind when runs are
  // formed.
  static char block_of(char kind) { return kind == 'C' || kind == 'S' ? 'K' : kind; }

  // The blocks before CODE, a procedure around those of another scope.
  std::string pre_code_text(bool with_model) {
    std::string text;
    for (std::size_t i = 0; i < pre_.size();) {
      const Decl& first = decls_[static_cast<std::size_t>(pre_[i])];
      // The run starts with the declaration at i, which matches itself, so end passes i and the
      // loop moves on.
      std::size_t end = i;
      while (end < pre_.size() && block_of(decls_[static_cast<std::size_t>(pre_[end])].kind) == block_of(first.kind) &&
             decls_[static_cast<std::size_t>(pre_[end])].scope == first.scope)
        ++end;
      std::string scope = first.scope;
      if (scope != kMain) {
        text += "#PROC " + scope + "\n";
        if (with_model) {
          // The #PROC line written above declares a symbol too, so the set gets one as well, ahead
          // of the block's own declarations, to keep the order and number of symbols as in the
          // source.
          Decl wrapper;
          wrapper.kind = 'P';
          wrapper.name = wrapper.scope = scope;
          wrapper.line = kWrapperLine;
          declare(wrapper, scope);
          if (wrapper.symbol >= 0) symbols_->at(wrapper.symbol).referable = false;
        }
      }
      char block = block_of(first.kind);
      text += block == 'K' ? "#DECLCONST\n" : block == 'F' ? "#DECLFAST\n" : "#DECLVAR\n";
      std::vector<int> run(pre_.begin() + static_cast<long>(i), pre_.begin() + static_cast<long>(end));
      if (block == 'K')
        for (int k : run) text += constant_line(decls_[static_cast<std::size_t>(k)]) + "\n";
      else
        names_lines(run, text);
      text += "#END\n";
      if (scope != kMain) text += "#ENDPROC\n";
      // Without a report this is skipped, as plan_without_report has already put the symbols into
      // the set.
      if (with_model)
        for (int k : run) declare(decls_[static_cast<std::size_t>(k)], scope);
      i = end;
    }
    return text;
  }

  std::string constants_made() const {
    if (made_constants() == 0) return "";
    std::string text = "#DECLCONST\n";
    for (const auto& [name, value] : texts_) text += name + " = \"" + value + "\"\n";
    if (!empty_name_.empty()) text += empty_name_ + " = \"\"\n";
    return text + "#END\n";
  }

  // ---- The code part -----------------------------------------------------

  bool closes_procedure(const Event& e) const {
    return e.kind == Event::kProc || decls_[static_cast<std::size_t>(e.decls.front())].scope == kMain;
  }

  // Goes through the code part in order: declares what it declares (once,
  // into the model) and records each record's scope, or writes its text.
  void walk(bool declaring, std::string* text) {
    std::string scope = kMain;
    auto line = [&](const std::string& l) {
      if (text) *text += l + "\n";
    };
    auto close = [&] {
      if (scope != kMain) line("#ENDPROC");
      scope = kMain;
    };
    for (std::size_t s = 0; s < program_.segments().size(); ++s) {
      const auto& first = events_[static_cast<std::size_t>(program_.gap(s, 0))];
      if (s > 0) {
        // Looks ahead at the first event of the new page, so that #ENDPROC is written before
        // #PAGE. With no such event the procedure stays open across the page.
        if (!first.empty() && closes_procedure(first.front())) close();
        line("#PAGE");
      }
      Segment& seg = program_.segments()[s];
      for (std::size_t i = 0; i <= seg.records.size(); ++i) {
        for (const Event& e : events_[static_cast<std::size_t>(program_.gap(s, i))]) {
          Decl& d = decls_[static_cast<std::size_t>(e.decls.front())];
          if (e.kind == Event::kProc) {
            close();
            scope = d.name;
            line("#PROC " + d.name);
          } else {
            // The source has no other sign of a procedure's end: the first thing that belongs to
            // "Main" closes it.
            if (d.scope == kMain) close();
            if (e.kind == Event::kLabel) line("#->" + d.name);
          }
          if (e.kind == Event::kVars && text) {
            *text += "#DECLVAR\n";
            names_lines(e.decls, *text);
            *text += "#END\n";
          }
          if (declaring)
            for (int k : e.decls) declare_in_walk(decls_[static_cast<std::size_t>(k)], scope);
        }
        // The last gap has no record after it; the loop goes there only for its events.
        if (i == seg.records.size()) continue;
        Record& rec = seg.records[i];
        // tile_records looks names up in this scope, so the declaring walk has to come before it.
        if (declaring) rec.scope = scope;
        // A faulty record leaves a comment in its place, so the reader sees where a line is
        // missing.
        line(rec.fault.empty() ? rec.text : lost_record_comment(rec));
      }
    }
    close();
  }

  std::string lost_record_comment(const Record& rec) const {
    return "' not recovered (" + comment_safe(*rec.file) + " offset " + std::to_string(rec.r->offset) +
           "): " + std::to_string(rec.r->line) + comment_safe(detokenize(rw_, rec.r->tokens));
  }

  // ---- Record lines ----------------------------------------------------

  std::string text_constant(const std::string& value) {
    auto it = text_names_.find(value);
    if (it != text_names_.end()) return it->second;
    std::string name = book_.take("Raw" + std::to_string(texts_.size() + 1), kMain);
    texts_.emplace_back(name, value);
    text_names_[value] = name;
    return name;
  }

  std::string empty_constant() {
    if (empty_name_.empty()) empty_name_ = book_.take("Empty", kMain);
    return empty_name_;
  }

  SourceToken constant_token(const std::string& name, const std::string& bytes) {
    SourceToken t;
    t.kind = SourceToken::kSymbol;
    t.text = name;
    t.bytes = bytes;
    return t;
  }

  // Bytes that only a constant yields become text constants; a line whose
  // first name needs "#procedure", or that yields nothing, begins with an
  // empty constant (a line may not begin with '#').
  std::vector<SourceToken> finish(std::vector<SourceToken> tokens) {
    std::vector<SourceToken> out;
    std::string run;
    auto flush = [&] {
      while (!run.empty()) {
        // A run of 100 bytes is cut into constants of 38, 38 and 24.
        std::string piece = run.substr(0, kMaxTextValue);
        // A piece that is just "STAMP" is cut to "STAM", so no constant gets that value. The erase
        // goes by the shortened size, which leaves the "P" for the next piece.
        if (piece == "STAMP") piece.pop_back();
        out.push_back(constant_token(text_constant(piece), piece));
        run.erase(0, piece.size());
      }
    };
    for (SourceToken& t : tokens) {
      if (t.kind == SourceToken::kRaw) {
        run += t.bytes;
        continue;
      }
      // Raw bytes gathered so far go out before the token that follows them, or the bytes of the
      // record would change order.
      flush();
      out.push_back(std::move(t));
    }
    flush();
    // The empty constant stands for no bytes, so putting it in front leaves the record as it was.
    if (out.empty() || !out.front().prefix.empty()) out.insert(out.begin(), constant_token(empty_constant(), ""));
    return out;
  }

  void tile_records() {
    for (Segment& seg : program_.segments())
      for (Record& rec : seg.records) {
        if (!rec.fault.empty()) continue;
        std::size_t stuck = 0;
        auto tokens = tokens_for(rec.r->tokens, keywords_, *symbols_, rec.scope, &stuck);
        if (!tokens) {
          // The tokens follow the length byte and the two bytes of the line number, hence the 3:
          // in a record at offset 200, tokens[4] is byte 207 of the file.
          rec.fault = formatted("byte 0x%02lX at offset %lu, which no source text yields",
                             static_cast<uint8_t>(rec.r->tokens[stuck]), rec.r->offset + 3 + stuck);
          continue;
        }
        rec.tokens = finish(std::move(*tokens));
      }
  }

  // Keywords written as their code bytes, where those are plain characters.
  static void keywords_as_bytes(std::vector<SourceToken>& tokens) {
    for (SourceToken& t : tokens) {
      if (t.kind != SourceToken::kKeyword) continue;
      bool plain = true;
      for (char c : t.bytes) plain = plain && is_plain_character(static_cast<uint8_t>(c));
      if (plain) t.kind = SourceToken::kChar, t.text = t.bytes;
    }
  }

  // Tries up to three ways of writing a line and keeps the first that fits in kMaxLine. The
  // keyword change comes last because it alters the tokens and makes the line harder to read.
  void write_lines() {
    for (Segment& seg : program_.segments())
      for (Record& rec : seg.records) {
        if (!rec.fault.empty()) continue;
        rec.text = join_tokens(rec.tokens, true);
        if (rec.text.size() > static_cast<std::size_t>(kMaxLine)) rec.text = join_tokens(rec.tokens, false);
        if (rec.text.size() > static_cast<std::size_t>(kMaxLine)) {
          keywords_as_bytes(rec.tokens);
          rec.text = join_tokens(rec.tokens, false);
        }
        if (rec.text.size() > static_cast<std::size_t>(kMaxLine))
          rec.fault = formatted("its source line would pass %lu characters", kMaxLine);
      }
  }

  void check_table_size() {
    std::size_t labels = 0;
    for (const auto& at_gap : events_) labels += at_gap.size();
    // With a report the set holds what is declared, wrapper procedures included. Without one it
    // holds every candidate name, so the declarations chosen are counted instead; each event is
    // then a single label.
    std::size_t declared = (files_.sym ? symbols_->size() : pre_.size() + labels) + made_constants();
    if (table_full_ || declared > static_cast<std::size_t>(kMaxSymbols))
      problems_.push_back(files_.tma_name + ": the recovered source declares more than " +
                          std::to_string(kMaxSymbols) + " symbols, more than kaldo holds");
  }

  void report_records() {
    for (const Segment& seg : program_.segments())
      for (const Record& rec : seg.records)
        if (!rec.fault.empty())
          problems_.push_back(*rec.file + ": offset " + std::to_string(rec.r->offset) + ": record for line " +
                              std::to_string(rec.r->line) + " left out of the source: " + rec.fault);
  }

  // The trailer's last 43 bytes hold what the records left in the record
  // buffer; a translation of the source leaves the same only if nothing
  // else (a line dropped after its bytes were made) wrote there.
  void check_trailer_residue() {
    // Replays the records into a zeroed buffer, each over the one before. If a 100-byte record is
    // followed by one of 90, bytes 87 to 89 come from the second, byte 90 is zero and bytes 91 to
    // 99 are still those of the first.
    unsigned char buffer[kObjBufSize] = {};
    for (const Segment& seg : program_.segments())
      for (const Record& rec : seg.records) {
        // A record left out would not be written by a translation of the source, so the comparison
        // would say nothing.
        if (!rec.fault.empty()) return;
        std::size_t n = rec.raw.size() < kObjBufSize ? rec.raw.size() : kObjBufSize;
        std::memcpy(buffer, rec.raw.data(), n);
        if (n < kObjBufSize) buffer[n] = 0;
      }
    // Both trailers are held against the same buffer, as it stands after the records of all files.
    check_residue_of(files_.tma, program_.contents(0).trailer_at, files_.tma_name, buffer);
    if (files_.tmx) check_residue_of(*files_.tmx, program_.contents(1).trailer_at, files_.tmx_name, buffer);
  }

  void check_residue_of(const std::string& bytes, std::size_t trailer_at, const std::string& name,
                        const unsigned char* buffer) {
    std::size_t at = trailer_at;
    // Without a trailer, or with its first block cut short, there is nothing to compare.
    if (at == std::string::npos || at + kObjBufSize > bytes.size()) return;
    for (std::size_t i = kResidueAt; i < kObjBufSize; ++i) {
      if (static_cast<uint8_t>(bytes[at + i]) == buffer[i]) continue;
      problems_.push_back(name + ": offset " + std::to_string(at + i) + ": trailer byte " + std::to_string(i) +
                          " is not what the records left in the record buffer; a translation writes " +
                          formatted("0x%02lX there", buffer[i]));
      // The first difference is enough; the bytes after it would mostly repeat the same problem.
      return;
    }
  }

  std::string header() const {
    std::string from = files_.tma_name;
    // Gives "a and b" for two files and "a, b and c" for three.
    if (files_.tmx) from += (files_.sym ? ", " : " and ") + files_.tmx_name;
    if (files_.sym) from += " and " + files_.sym_name;
    std::string text = "' Recovered by tmlist from " + comment_safe(from) + ".\n";
    // File 0 is the first page and file 1 the second, in the order run added them.
    for (std::size_t file = 0; file < program_.files(); ++file)
      if (!program_.contents(file).time_text.empty())
        text += "' " + comment_safe(file == 0 ? files_.tma_name : files_.tmx_name) + " built " +
                program_.contents(file).time_text + "\n";
    if (!files_.sym)
      text += "' Without a symbol report: variables keep their generated names, and " + label_prefix_ +
              "<n> labels stand for the line numbers that jumps name.\n";
    return text;
  }

  const KeywordTable& rw_;
  const RecoveryFiles& files_;
  // Stands before book_, which is built from it: members are initialized in the order of their
  // declaration.
  ReservedWords reserved_;
  NameBook book_;
  KeywordCodes keywords_;
  // Made while planning, as its argument depends on whether there is a report.
  std::unique_ptr<SymbolSet> symbols_;
  RecoveredProgram program_;
  // By gap number, and within a gap in the order in which the source declares them.
  std::vector<std::vector<Event>> events_;
  std::vector<Decl> decls_;
  // Indexes into decls_ of what is declared before CODE; pre_variables_ gathers the variables
  // until they can follow the constants and fast variables.
  std::vector<int> pre_, pre_variables_;
  std::vector<std::pair<std::string, std::string>> texts_;  // made constants: name, value
  std::map<std::string, std::string> text_names_;
  std::string empty_name_;
  std::string label_prefix_ = "L";
  bool table_full_ = false;
  std::vector<std::string> problems_;
};

}  // namespace

Recovery recover_source(const KeywordTable& rw, const RecoveryFiles& files) { return Recoverer(rw, files).run(); }
