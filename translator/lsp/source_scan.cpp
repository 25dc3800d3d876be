#include "source_scan.h"

#include <algorithm>
#include <set>

#include "keywords.h"
#include "platform/console.h"
#include "state.h"
#include "symbols.h"

namespace lsp {

// The screen of a look-up or a scan: what kaldo would print is dropped.
struct KaldoNames::Quiet : Console {
  void write(const std::string&) override {}
  void wait_key() override {}
  void warn(const std::string&) override {}
};

namespace {

constexpr char kEndOfFile = 0x1A;

// One physical line: where its text begins and ends (before CR LF or LF),
// and where the next begins.
struct Physical {
  std::size_t begin, end, next;
};

Physical physical_at(std::string_view text, std::size_t at) {
  std::size_t lf = text.find('\n', at);
  std::size_t end = lf == std::string_view::npos ? text.size() : lf;
  std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
  if (lf != std::string_view::npos && end > at && text[end - 1] == '\r') --end;
  return {at, end, next};
}

// The line the lexer reads, and where each of its bytes stands in the text.
struct Joined {
  std::string bytes;             // with its newline
  std::size_t first_begin = 0;   // of the first physical line
  std::size_t join_at = std::string::npos;
  std::size_t second_begin = 0;  // of the continuation's text after its '&'

  std::size_t offset(std::size_t index) const {
    return index < join_at ? first_begin + index : second_begin + (index - join_at);
  }
  // A token's end: the byte after its last one.
  std::size_t end_offset(std::size_t index) const { return index == 0 ? first_begin : offset(index - 1) + 1; }
};

std::size_t skip_blanks(const Translator& t, std::size_t pos) {
  while (pos < t.line.size() && is_blank(static_cast<unsigned char>(t.line[pos]))) ++pos;
  return pos;
}

// The tokens of the line in t, as nxt_tok reads them one after another.
void lex_line(Translator& t, const Joined& j, SourceLine& out) {
  t.line.assign(j.bytes);
  t.source = 0;
  t.next_ch = static_cast<signed char>(t.line[0]);
  t.token_start = Translator::kNoIndex;
  for (int guard = 0; guard <= kMaxLine + 1; ++guard) {
    std::size_t start = skip_blanks(t, t.source);
    nxt_tok(t);
    if (t.tok_refused) {
      if (t.token_start != Translator::kNoIndex && t.token_start >= start && t.line[t.token_start] == '"')
        out.tokens.push_back({j.offset(t.token_start), j.end_offset(t.source), TK_STRING, std::string(t.token.view())});
      if (t.source <= start) t.source = start + 1;  // a refused '_' is passed over
      if (t.source >= t.line.size()) break;
      t.next_ch = static_cast<signed char>(t.line[t.source]);
      continue;
    }
    if (t.tok_cod == TK_CR) {
      if (start < t.line.size() && t.line[start] == '\'') out.comment = j.offset(start);
      break;
    }
    bool word = t.tok_cod == TK_IDENT || t.tok_cod == TK_STRING ||
                (t.tok_cod >= TK_DECLVAR && t.tok_cod <= TK_ENDINCLUDE && t.tok_cod != TK_LABEL);
    std::size_t begin = word ? t.token_start : start;
    std::size_t end = t.tok_cod == TK_NUMREF ? begin + 1 : t.source;
    std::string text = word ? std::string(t.token.view()) : std::string(t.tok_nam.view());
    out.tokens.push_back({j.offset(begin), j.end_offset(end), t.tok_cod, std::move(text)});
  }
}

}  // namespace

std::vector<SourceLine> scan_source(std::string_view text) {
  KaldoNames lexer(nullptr);  // its state record is the lexer's
  return scan_source(text, lexer);
}

std::vector<SourceLine> scan_source(std::string_view text, KaldoNames& lexer) {
  text = text.substr(0, std::min(text.size(), text.find(kEndOfFile)));
  Translator& t = lexer.scratch();
  std::vector<SourceLine> lines;
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    Physical p = physical_at(text, at);
    SourceLine line;
    line.line = line.last_line = number++;
    line.begin = p.begin;
    line.end = p.end;
    at = p.next;
    if (p.begin == p.end && p.next > p.begin) {
      line.kind = SourceLine::kBlank;
    } else if (text[p.begin] == '\'') {
      line.kind = SourceLine::kComment;
    } else {
      Joined j;
      j.first_begin = p.begin;
      std::size_t kept = std::min<std::size_t>(p.end - p.begin, kMaxLine);
      j.bytes.assign(text.substr(p.begin, kept));
      if (at < text.size() && text[at] == '&') {  // a continuation line, joined in place of the newline
        Physical c = physical_at(text, at);
        j.join_at = j.bytes.size();
        j.second_begin = c.begin + 1;
        std::size_t room = kMaxLine - j.bytes.size();
        j.bytes.append(text.substr(c.begin + 1, std::min(room, c.end - c.begin - 1)));
        line.last_line = number++;
        line.end = c.end;
        at = c.next;
      }
      j.bytes.push_back('\n');
      lex_line(t, j, line);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

KaldoNames::KaldoNames(const Translator* analysed)
    : screen_(std::make_unique<Quiet>()), t_(std::make_unique<Translator>(*screen_)) {
  if (!analysed) return;
  t_->us_tab = analysed->us_tab;
  t_->usymb_idx = analysed->usymb_idx;
  t_->rw_tab = analysed->rw_tab;
}

KaldoNames::~KaldoNames() = default;

int KaldoNames::keyword(std::string_view name) {
  t_->token.assign(name.substr(0, kMaxIdent));
  return srch_rw(*t_);
}

int16_t KaldoNames::symbol(std::string_view name, std::string_view scope, std::string_view one_shot) {
  t_->token.assign(name.substr(0, kMaxIdent));
  t_->ThisProc.assign(scope);
  t_->SrchProc = one_shot.empty() ? 0 : 1;
  t_->ProcToSrch.assign(one_shot);
  return srch_symb(*t_);
}

std::vector<int16_t> KaldoNames::visible(std::string_view scope) {
  std::set<std::string, std::less<>> seen;
  std::vector<int16_t> out;
  for (int16_t i = 1; i <= t_->usymb_idx; ++i) {
    std::string name = std::string(t_->us_tab[i].id.view());
    if (!seen.insert(name).second) continue;
    if (int16_t found = symbol(name, scope)) out.push_back(found);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace lsp
