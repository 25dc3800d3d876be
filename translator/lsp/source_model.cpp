/*
 * Gives roles to the tokens of a scanned text in one walk over its lines, carrying from line to
 * line the current scope, an open declaration block and whether an END was met. model_source scans
 * the text and marks the inactive lines first, because the walker reads both, and the walker then
 * fills in scopes, roles and blocks. Used names get their role from a symbol look-up, while
 * declared names get it from the directive that declares them.
 */
#include "source_model.h"

#include "state.h"

namespace lsp {

namespace {

Role role_of(char typ) {
  switch (typ) {
    case 'V':
    case 'F': return Role::kVariable;
    case 'C':
    case 'S': return Role::kConstant;
    case 'L': return Role::kLabel;
    default: return Role::kProcedure;
  }
}

// Relies on the directive codes forming one unbroken range from TK_DECLVAR to TK_ENDINCLUDE.
bool is_directive_code(int16_t code) { return code >= TK_DECLVAR && code <= TK_ENDINCLUDE; }

class Walker {
 public:
  Walker(SourceModel& m, KaldoNames& names) : m_(m), names_(names) {}

  void run() {
    for (std::size_t i = 0; i < m_.lines.size(); ++i) {
      // Stored before any test, so comments, inactive lines and lines after the end have a scope
      // too.
      m_.scope[i] = scope_;
      const SourceLine& line = m_.lines[i];
      // Inactive lines are passed over before the block test, so a declaration block stays open
      // across them. Once ended_ is set, the remaining lines get no roles.
      if (m_.inactive[i] || line.kind != SourceLine::kProgram || ended_) continue;
      if (in_block_) {
        block_line(i);
      } else if (!line.tokens.empty() && line.tokens[0].is('#')) {
        directive_line(i);
      } else {
        program_tokens(line.tokens, 0);
      }
    }
    // An open block implies at least one line, so the subtraction cannot wrap.
    if (in_block_) end_block(m_.lines.size() - 1);
  }

 private:
  void add(std::size_t begin, std::size_t end, Role role, bool declaration = false) {
    m_.roles.push_back({begin, end, role, declaration});
  }
  void add(const SourceToken& x, Role role, bool declaration = false) { add(x.begin, x.end, role, declaration); }

  // The name's symbol entry in the current scope, as a use: its role.
  void use(std::size_t begin, const SourceToken& name, bool one_shot) {
    // The one-shot scope serves a single look-up and is cleared even when the name is not found.
    // Entry 0 means unknown, and such a name gets no role.
    int16_t entry = names_.symbol(name.text, scope_, one_shot ? one_shot_ : std::string());
    if (one_shot) one_shot_.clear();
    if (entry) add(begin, name.end, role_of(names_.tables().us_tab[entry].typ));
  }

  // Digits and points that follow a digit, without a gap: one number.
  std::size_t number_run(const std::vector<SourceToken>& tk, std::size_t k) {
    // For example, 1.5 read as three characters at offsets 4, 5 and 6 gives one span from 4 to 7.
    // The index of the last token is returned so that the caller's loop goes on after the number.
    std::size_t last = k;
    while (last + 1 < tk.size() && tk[last + 1].code == TK_CHAR && tk[last + 1].begin == tk[last].end &&
           (is_digit(static_cast<unsigned char>(tk[last + 1].text[0])) || tk[last + 1].is('.')))
      ++last;
    add(tk[k].begin, tk[last].end, Role::kNumber);
    return last;
  }

  // A compile-time expression from token k to the end of the line
  // (valu_exp): names are symbols only, never keywords.
  void expression(const std::vector<SourceToken>& tk, std::size_t k) {
    for (; k < tk.size(); ++k) {
      const SourceToken& x = tk[k];
      if (x.code == TK_IDENT) {
        use(x.begin, x, false);
      } else if (x.code == TK_NUMREF && k + 1 < tk.size() && tk[k + 1].code == TK_IDENT) {
        // The span begins at the mark before the name, so both are shown as one use; k moves to
        // the name so that it is not looked up twice.
        use(x.begin, tk[++k], false);
      } else if (x.code == TK_NUM) {
        add(x, Role::kNumber);
      } else if (x.code == TK_STRING) {
        add(x, Role::kString);
      } else if (x.code == TK_CHAR && is_digit(static_cast<unsigned char>(x.text[0]))) {
        k = number_run(tk, k);
      }
    }
  }

  // A program line from token k, as comp_tok reads it.
  void program_tokens(const std::vector<SourceToken>& tk, std::size_t k) {
    for (; k < tk.size(); ++k) {
      const SourceToken& x = tk[k];
      switch (x.code) {
        case TK_IDENT:
          // The keyword table comes first, so a keyword neither reaches the symbols nor uses up
          // the one-shot scope.
          if (names_.keyword(x.text))
            add(x, Role::kKeyword);
          else
            use(x.begin, x, true);
          break;
        case TK_NUMREF:
          if (k + 1 < tk.size() && tk[k + 1].code == TK_IDENT) use(x.begin, tk[++k], true);
          break;
        case TK_NUM: add(x, Role::kNumber); break;
        case TK_STRING: add(x, Role::kString); break;
        case TK_CHAR:
          if (x.is('#')) {
            if (!inline_directive(tk, k)) return;
          } else if (is_digit(static_cast<unsigned char>(x.text[0]))) {
            k = number_run(tk, k);
          }
          break;
        default: break;
      }
    }
  }

  // A '#' in a program line at k: `procedure` and the scope it names go
  // on with the line (k moved past them); any other directive drops the
  // line (false).
  bool inline_directive(const std::vector<SourceToken>& tk, std::size_t& k) {
    if (k + 1 >= tk.size()) return false;
    add(tk[k].begin, tk[k + 1].end, Role::kDirective);
    if (tk[k + 1].code != TK_procedure) return false;
    ++k;
    if (k + 1 < tk.size()) {
      // The token after the directive is taken as the scope whatever its code, and the next name
      // that is not a keyword is looked up with it.
      one_shot_ = tk[++k].text;
      add(tk[k], Role::kProcedure);
    }
    return true;
  }

  void directive_line(std::size_t i) {
    const std::vector<SourceToken>& tk = m_.lines[i].tokens;
    // With neither a directive nor a number after it, only the '#' gets a role and the rest of the
    // line is left without any.
    if (tk.size() < 2 || !(is_directive_code(tk[1].code) || tk[1].code == TK_NUM)) {
      add(tk[0], Role::kDirective);
      return;
    }
    const SourceToken& d = tk[1];
    // Read from token 0, so that inline_directive meets the '#' and adds the directive's role
    // itself; adding it here too would double the span.
    if (d.code == TK_procedure) return program_tokens(tk, 0);
    if (d.code == TK_NUM) {
      add(tk[0], Role::kDirective);
      // Starts at 1 because the number is itself part of the expression.
      return expression(tk, 1);
    }
    add(tk[0].begin, d.end, Role::kDirective);
    const SourceToken* name = tk.size() > 2 && tk[2].code == TK_IDENT ? &tk[2] : nullptr;
    switch (d.code) {
      case TK_DECLVAR:
      case TK_DECLFAST:
      case TK_DECLCONST:
        // The last line is provisional until end_block sets it. Names are taken from the next line
        // on; what follows the directive on this one gets no role.
        block_ = BlockSpan{d.code, i, i, scope_};
        in_block_ = true;
        break;
      case TK_PROC:
        if (!name) break;
        scope_ = name->text;
        // run has already stored the outer scope for this line, so it is replaced by the new one.
        // An ENDPROC line, by contrast, keeps the scope of the procedure it closes.
        m_.scope[i] = scope_;
        add(*name, Role::kProcedure, true);
        break;
      case TK_ENDPROC: scope_ = "Main"; break;
      case TK_LABEL:
        if (name) add(*name, Role::kLabel, true);
        break;
      case TK_INCLUDE:
        if (tk.size() > 2 && tk[2].code == TK_STRING) add(tk[2], Role::kString);
        break;
      case TK_IF: expression(tk, 2); break;
      case TK_END: ended_ = !(i > 0 && m_.inactive[i - 1]); break;  // an END that ends a skip is used up
      default: break;
    }
  }

  void end_block(std::size_t i) {
    block_.last = i;
    m_.blocks.push_back(block_);
    in_block_ = false;
  }

  // A line of a declaration block, as pass 1 reads it.
  void block_line(std::size_t i) {
    const std::vector<SourceToken>& tk = m_.lines[i].tokens;
    for (std::size_t k = 0; k < tk.size(); ++k) {
      const SourceToken& x = tk[k];
      // A '#' closes the block whichever word follows it, and the rest of the line is not read.
      if (x.is('#')) {
        add(x.begin, k + 1 < tk.size() ? tk[k + 1].end : x.end, Role::kDirective);
        return end_block(i);
      }
      if (x.code == TK_END) {
        add(x, Role::kDirective);
        return end_block(i);
      }
      if (x.is(',')) continue;
      if (block_.directive != TK_DECLCONST) {
        // Tokens that are not identifiers are passed over without closing the block.
        if (x.code == TK_IDENT) add(x, Role::kVariable, true);
      } else if (!constant(i, tk, k)) {
        // constant has already closed the block here, so end_block must not be called again.
        return;
      }
    }
  }

  // A constant from token k (its name); k moves to its last token. False
  // when the block ended at it.
  bool constant(std::size_t i, const std::vector<SourceToken>& tk, std::size_t& k) {
    if (tk[k].code == TK_IDENT) add(tk[k], Role::kConstant, true);
    if (k + 1 >= tk.size()) return true;  // the end of the line follows: error 18 there
    const SourceToken& form = tk[++k];
    // A string constant leaves k on its string, so the line can go on: in A = "x", B = 3 the
    // caller next meets the comma, then declares B.
    if (form.is('$') || (form.is('=') && k + 1 < tk.size() && tk[k + 1].code == TK_STRING)) {
      if (k + 1 < tk.size() && tk[k + 1].code == TK_STRING) add(tk[++k], Role::kString);
      return true;
    }
    if (form.is('=')) {
      expression(tk, k + 1);
      // The expression takes the whole rest of the line, so in A = 2, B the B is looked up as a
      // use and not declared. Moving k to the end stops the caller's loop.
      k = tk.size();
      return true;
    }
    end_block(i);  // error 18: the block ends at once
    return false;
  }

  SourceModel& m_;
  KaldoNames& names_;
  std::string scope_ = "Main";
  std::string one_shot_;
  BlockSpan block_;
  bool in_block_ = false;
  bool ended_ = false;
};

void mark_inactive(SourceModel& m, const Analysis* analysis, const std::string& uri) {
  // Sized before the early returns, since the walker indexes it for every line even without an
  // analysis.
  m.inactive.assign(m.lines.size(), false);
  if (!analysis) return;
  auto it = analysis->skipped.find(uri);
  if (it == analysis->skipped.end()) return;
  m.skipped = it->second;
  for (std::size_t i = 0; i < m.lines.size(); ++i)
    for (const auto& [first, last] : m.skipped)
      if (m.lines[i].line >= first && m.lines[i].line <= last) m.inactive[i] = true;
}

}  // namespace

const Analysis* analysis_reading(const KaldoAnalyzer& analyzer, const DocumentStore& open, const std::string& uri) {
  // If several open documents read uri, the first in the store's order is taken; those without an
  // analysis are passed over.
  for (const auto& [other, doc] : open.all())
    if (other != uri)
      if (const Analysis* a = analyzer.analysis(other); a && a->texts.count(uri)) return a;
  return analyzer.analysis(uri);
}

SourceModel model_source(const std::string& text, const std::string& uri, const Analysis* analysis) {
  SourceModel m;
  m.lines = scan_source(text);
  m.scope.assign(m.lines.size(), "Main");
  mark_inactive(m, analysis, uri);
  // KaldoNames copies the tables, so the look-ups, which write to its state, leave the analysis
  // unchanged.
  KaldoNames names(analysis ? analysis->state.get() : nullptr);
  Walker(m, names).run();
  return m;
}

}  // namespace lsp
