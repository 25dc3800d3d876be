/*
 * Finds source text that translates back to given record bytes. tokens_for() runs a Tiler over the
 * record: at each position it lists the tokens whose bytes match there, preferred ones first, and
 * backtracks until the tokens cover the record to its end. A small state passed from token to
 * token tells whether a word is still running and whether a jump target may follow, which decides
 * when a symbol may replace its bytes. join_tokens() then writes the tokens as one line, with the
 * blanks the lexer needs and, on request, blanks for reading.
 */
#include "source_tokens.h"

#include "kaldo_files.h"
#include "lexer.h"
#include "operator_codes.h"

namespace {

constexpr uint8_t kUnderscore = '_';
constexpr uint8_t kEndOfText = 0x1A;  // ends a file read in text mode
constexpr std::size_t kMaxStringText = 117;

bool is_word_byte(uint8_t b) { return is_letter(b) || is_digit(b) || b == '.'; }

bool coded_character(uint8_t b) {
  for (const CharacterCode& c : kCharacters)
    if (static_cast<uint8_t>(c.ch) == b) return true;
  return false;
}

}  // namespace

// A coded character in the source turns into its byte from kCharacters, so a record byte equal to
// the character itself cannot be had by writing it. The other bytes refused here are left to other
// kinds of token.
bool is_plain_character(uint8_t b) {
  if (is_letter(b) || is_blank(b) || coded_character(b)) return false;
  return b != kQuote && b != '#' && b != '\'' && b != kUnderscore && b != '\n' && b != kEndOfText;
}

bool fits_text_constant(uint8_t b) { return b != kQuote && b != '\n' && b != kEndOfText; }

KeywordCodes::KeywordCodes(const KeywordTable& rw) {
  std::map<std::string, bool> seen;
  for (std::size_t k = 1; k < rw.size() && !rw[k].id.empty(); ++k) {
    const tab1& e = rw[k];
    std::string name(e.id.view());
    if (seen[upper(name)]) continue;  // the lookup finds the first entry
    // Marked before the identifier test, so a later entry of the same spelling is skipped even
    // when this one is not usable.
    seen[upper(name)] = true;
    if (!is_identifier(name)) continue;
    // When several keywords share a code, try_emplace keeps the first of them in the table.
    auto first = static_cast<uint8_t>(e.cod1 & 0xFF);
    if (e.bytes == 2)
      two_.try_emplace({first, static_cast<uint8_t>(e.cod2 & 0xFF)}, written(name));
    else
      one_.try_emplace(first, written(name));
  }
}

const std::string* KeywordCodes::one_byte(uint8_t code) const {
  auto it = one_.find(code);
  return it == one_.end() ? nullptr : &it->second;
}

const std::string* KeywordCodes::two_byte(uint8_t first, uint8_t second) const {
  auto it = two_.find({first, second});
  return it == two_.end() ? nullptr : &it->second;
}

// Capitals are used except where they would spell a directive: ABC on the directive list comes out
// as Abc, which no longer equals the directive but is the same keyword to a lookup that ignores
// case.
std::string KeywordCodes::written(std::string_view id) {
  std::string text = upper(id);
  for (const char* directive : kDirectiveNames) {
    if (text != directive) continue;
    for (std::size_t i = 1; i < text.size(); ++i)
      if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  }
  return text;
}

bool KeywordCodes::is_jump(std::string_view written) {
  std::string u = upper(written);
  return u == "GOTO" || u == "GOSUB" || u == "THEN" || u == "ELSE" || u == "RESTORE";
}

namespace {

// Where a jump target may stand: after a jump keyword, or after a comma
// that follows one target of a list.
enum class Jump { kNone, kExpect, kAfterTarget };

struct State {
  bool after_word = false;  // the last byte was a letter, digit or '.' of a name or number text
  Jump jump = Jump::kNone;
};

// length counts the record bytes the token covers, not its text: "_7" covers three bytes.
struct Option {
  std::size_t length;
  SourceToken token;
};

class Tiler {
 public:
  Tiler(std::string_view bytes, const KeywordCodes& keywords, const SymbolSet& symbols, const std::string& scope)
      : s_(bytes), keywords_(keywords), symbols_(symbols), scope_(scope), dead_(bytes.size(), false) {}

  // On success out holds the whole tiling; on failure it is back at the length it had on entry.
  // The recursion goes one level deeper for each token.
  bool solve(std::size_t i, State state, std::vector<SourceToken>& out) {
    if (i > furthest_) furthest_ = i;
    if (i == s_.size()) return true;
    // A failed position is given up for good, in whatever state it is reached again, which keeps
    // the backtracking from searching the same tail over and over.
    if (dead_[i]) return false;
    for (Option& option : options(i, state)) {
      // Worked out before the token is moved from, as after() reads its text and bytes.
      State next = after(state, option.token);
      out.push_back(std::move(option.token));
      if (solve(i + option.length, next, out)) return true;
      out.pop_back();
    }
    dead_[i] = true;
    return false;
  }

 private:
  uint8_t at(std::size_t i) const { return static_cast<uint8_t>(s_[i]); }

  // In a list such as GOTO 100,200 the keyword gives kExpect, the digits of 100 give kAfterTarget
  // and keep it, and the comma brings back kExpect for 200. Other tokens drop to kNone, so a later
  // number is not taken for a target. A kNumber token never leaves a word running, since its last
  // byte is half of a binary value.
  static State after(State state, const SourceToken& t) {
    State next;
    uint8_t last = t.bytes.empty() ? 0 : static_cast<uint8_t>(t.bytes.back());
    next.after_word = (t.kind == SourceToken::kChar || t.kind == SourceToken::kSymbol ||
                       t.kind == SourceToken::kRaw) && is_word_byte(last);
    bool target = t.kind == SourceToken::kSymbol || t.kind == SourceToken::kNumber ||
                  (t.kind == SourceToken::kChar && is_digit(last));
    if (t.kind == SourceToken::kKeyword)
      next.jump = KeywordCodes::is_jump(t.text) ? Jump::kExpect : Jump::kNone;
    else if (state.jump != Jump::kNone && target)
      next.jump = Jump::kAfterTarget;
    else if (state.jump == Jump::kAfterTarget && t.kind == SourceToken::kChar && t.text == ",")
      next.jump = Jump::kExpect;
    return next;
  }

  // The one symbol to name among those that give the same bytes, or -1
  // when the bytes are better written as they are.
  int choose(const std::vector<int>& matches, bool jump) const {
    std::vector<int> plain, prefixed;
    for (int i : matches) {
      if (symbols_.at(i).jump_only && !jump) continue;
      Reach r = symbols_.reach(i, scope_);
      if (r == Reach::kPlain) plain.push_back(i);
      if (r == Reach::kPrefixed) prefixed.push_back(i);
    }
    bool by_plain = !plain.empty();
    // Symbols that need a procedure prefix are considered only when no match is reachable by its
    // plain name.
    std::vector<int> pool = by_plain ? plain : prefixed;
    if (pool.empty()) return -1;
    char kind = symbols_.at(pool[0]).kind;
    // Variables with the same generated name give the same bytes, so the first one declared will
    // do.
    if (kind == 'V' || kind == 'F') return pool[0];
    bool constants = false, lines = false;
    for (int i : pool) {
      char k = symbols_.at(i).kind;
      if (k == 'C') constants = true;
      if (k == 'L' || k == 'P') lines = true;
    }
    if (constants && lines) {
      if (!jump) return -1;
      std::erase_if(pool, [&](int i) { return symbols_.at(i).kind == 'C'; });
    }
    if (pool.size() == 1) return pool[0];
    // Constants or strings of equal bytes leave no ground for a choice, so the bytes are written
    // as they are.
    if (!lines) return -1;
    // Inside a scope a jump goes to a label; from outside, to the procedure.
    for (char preferred : {by_plain ? 'L' : 'P', by_plain ? 'P' : 'L'}) {
      int found = -1, count = 0;
      for (int i : pool)
        if (symbols_.at(i).kind == preferred) found = i, ++count;
      if (count == 1) return found;
      if (count > 1) return -1;
    }
    return -1;
  }

  // Takes the first symbol that works, without weighing ambiguity as choose() does. The callers
  // list it last, for bytes that cannot be written literally.
  int first_reachable(const std::vector<int>& matches) const {
    for (int i : matches)
      if (!symbols_.at(i).jump_only && symbols_.reach(i, scope_) != Reach::kNone) return i;
    return -1;
  }

  SourceToken symbol_token(int i, bool after_underscore) const {
    const RecoveredSymbol& sym = symbols_.at(i);
    SourceToken t;
    t.kind = after_underscore ? SourceToken::kNumber : SourceToken::kSymbol;
    t.text = (after_underscore ? "_" : "") + sym.name;
    t.symbol = i;
    if (symbols_.reach(i, scope_) == Reach::kPrefixed) t.prefix = sym.scope;
    return t;
  }

  static SourceToken plain_token(SourceToken::Kind kind, std::string text, std::string bytes) {
    SourceToken t;
    t.kind = kind;
    t.text = std::move(text);
    t.bytes = std::move(bytes);
    return t;
  }

  void add_string(std::size_t i, std::vector<Option>& out) const {
    // Without a closing quote no string token is offered, and a quote has no plain or raw form to
    // fall back on.
    std::size_t close = s_.find('"', i + 1);
    if (close == std::string_view::npos) return;
    std::string text(s_.substr(i, close - i + 1));
    const std::vector<int>& named = symbols_.with_string(text);
    if (int k = choose(named, false); k >= 0) out.push_back({text.size(), with_bytes(symbol_token(k, false), text)});
    bool fits = text.size() - 2 <= kMaxStringText && text.find('\n') == std::string::npos &&
                text.find(static_cast<char>(kEndOfText)) == std::string::npos;
    if (fits) out.push_back({text.size(), plain_token(SourceToken::kString, text, text)});
    // Serves a text that holds 0x1A and belongs to two string constants: choose() declines, the
    // literal does not fit, and the first reachable name is used.
    if (int k = first_reachable(named); k >= 0) out.push_back({text.size(), with_bytes(symbol_token(k, false), text)});
  }

  static SourceToken with_bytes(SourceToken t, std::string bytes) {
    t.bytes = std::move(bytes);
    return t;
  }

  void add_number(std::size_t i, State state, std::vector<Option>& out) const {
    if (i + 2 >= s_.size()) return;
    // The low byte comes first: the bytes 5F 2C 01 hold 300 and are written _300.
    auto value = static_cast<uint16_t>(at(i + 1) | at(i + 2) << 8);
    std::string bytes(s_.substr(i, 3));
    std::string written = "_" + std::to_string(value);
    if (int k = choose(symbols_.with_number(value), state.jump == Jump::kExpect); k >= 0) {
      SourceToken t = with_bytes(symbol_token(k, true), bytes);
      t.plain = written;
      out.push_back({3, t});
    }
    out.push_back({3, plain_token(SourceToken::kNumber, written, bytes)});
  }

  void add_keyword(std::size_t i, std::vector<Option>& out) const {
    // Two-byte codes are listed before one-byte ones, as the first byte of a pair may also be a
    // keyword by itself.
    if (i + 1 < s_.size())
      if (const std::string* kw = keywords_.two_byte(at(i), at(i + 1)))
        out.push_back({2, plain_token(SourceToken::kKeyword, *kw, std::string(s_.substr(i, 2)))});
    for (const OperatorCode& op : kOperators)
      if (op.count == 2 && i + 1 < s_.size() && at(i) == op.bytes[0] && at(i + 1) == op.bytes[1])
        out.push_back({2, plain_token(SourceToken::kOperator, op.text, std::string(s_.substr(i, 2)))});
    if (const std::string* kw = keywords_.one_byte(at(i)))
      out.push_back({1, plain_token(SourceToken::kKeyword, *kw, std::string(s_.substr(i, 1)))});
  }

  void add_operator(std::size_t i, std::vector<Option>& out) const {
    std::string byte(s_.substr(i, 1));
    for (const OperatorCode& op : kOperators)
      if (op.count == 1 && at(i) == op.bytes[0]) out.push_back({1, plain_token(SourceToken::kOperator, op.text, byte)});
    for (const CharacterCode& c : kCharacters)
      if (at(i) == c.byte) out.push_back({1, plain_token(SourceToken::kOperator, std::string(1, c.ch), byte)});
  }

  bool matches_at(std::size_t i, const std::string& bytes) const {
    return !bytes.empty() && s_.substr(i, bytes.size()) == bytes;
  }

  // A name stands for a whole number or word, not for a piece of one.
  bool on_boundaries(std::size_t i, const std::string& bytes, State state) const {
    // A constant "10" is refused in the record text 100, where a 0 follows, and in A10, where its
    // 1 continues a word. Keyword tokens leave after_word unset, so digits right behind a keyword
    // do start on a boundary.
    auto first = static_cast<uint8_t>(bytes.front()), last = static_cast<uint8_t>(bytes.back());
    if (state.after_word && is_word_byte(first)) return false;
    std::size_t end = i + bytes.size();
    return !(is_word_byte(last) && end < s_.size() && is_word_byte(at(end)));
  }

  // Constants, labels and procedures: the longest value standing whole at i.
  void add_values(std::size_t i, State state, std::vector<Option>& out, std::vector<Option>& fallback) const {
    std::map<std::size_t, std::vector<int>> whole_by_length;
    std::vector<int> all;
    for (int k : symbols_.values_from(at(i))) {
      const std::string& bytes = symbols_.at(k).bytes;
      if (!matches_at(i, bytes)) continue;
      all.push_back(k);
      if (on_boundaries(i, bytes, state)) whole_by_length[bytes.size()].push_back(k);
    }
    // Only the longest whole value is considered: with "10" and "10,20" declared, the record text
    // 10,20 is offered as the second. If choose() declines that one, the shorter is not offered in
    // its place.
    if (!whole_by_length.empty()) {
      auto& [length, longest] = *whole_by_length.rbegin();
      bool jump = state.jump == Jump::kExpect;
      if (int k = choose(longest, jump); k >= 0) {
        SourceToken t = with_bytes(symbol_token(k, false), symbols_.at(k).bytes);
        t.plain = symbols_.at(k).bytes;
        out.push_back({length, t});
      }
    }
    if (int k = first_reachable(all); k >= 0)
      fallback.push_back({symbols_.at(k).bytes.size(), with_bytes(symbol_token(k, false), symbols_.at(k).bytes)});
  }

  void add_variable(std::size_t i, std::vector<Option>& out) const {
    if (!is_letter(at(i))) return;
    // Two bytes are tried first, so that a generated name AB is not split into a variable A and a
    // stray B. The one-byte match remains as the second choice.
    for (std::size_t length : {std::size_t{2}, std::size_t{1}}) {
      if (i + length > s_.size()) continue;
      std::string tsym(s_.substr(i, length));
      if (int k = choose(symbols_.with_tsym(tsym), false); k >= 0)
        out.push_back({length, with_bytes(symbol_token(k, false), tsym)});
    }
  }

  // The order is the preference, as solve() keeps the first option that leads to the end. A
  // fallback is tried only after the rest fail: for a value whose second byte is 0x1A, the raw
  // first byte may lead to a dead position, and the name then covers both bytes.
  std::vector<Option> options(std::size_t i, State state) const {
    std::vector<Option> out, fallback;
    uint8_t b = at(i);
    if (b == kQuote) add_string(i, out);
    if (b == kUnderscore) add_number(i, state, out);
    add_keyword(i, out);
    add_operator(i, out);
    add_values(i, state, out, fallback);
    add_variable(i, out);
    std::string byte(1, static_cast<char>(b));
    if (is_plain_character(b)) out.push_back({1, plain_token(SourceToken::kChar, byte, byte)});
    if (fits_text_constant(b)) out.push_back({1, plain_token(SourceToken::kRaw, byte, byte)});
    for (Option& o : fallback) out.push_back(std::move(o));
    return out;
  }


 public:
  // The furthest position that an attempt reached, so no tiling got past the byte there.
  std::size_t furthest() const { return furthest_; }

 private:
  std::size_t furthest_ = 0;
  std::string_view s_;
  const KeywordCodes& keywords_;
  const SymbolSet& symbols_;
  const std::string& scope_;
  std::vector<bool> dead_;
};

// A name or a number after '_' goes on while letters or digits follow.
bool ends_word(const SourceToken& t) {
  char c = t.text.empty() ? ' ' : t.text.back();
  // Character tokens do not count, since the digits of 100 are separate tokens that have to be
  // written without blanks.
  bool extends = t.kind == SourceToken::kKeyword || t.kind == SourceToken::kSymbol || t.kind == SourceToken::kNumber;
  return extends && (is_letter(c) || is_digit(c));
}

// Blanks that the lexer needs between two tokens, so that they do not read
// as one.
bool blank_needed(const SourceToken& a, const SourceToken& b) {
  char last = a.text.empty() ? ' ' : a.text.back();
  // A token with a prefix begins with the '#' of "#procedure", whatever its name begins with.
  char first = b.prefix.empty() ? (b.text.empty() ? ' ' : b.text.front()) : '#';
  if (ends_word(a) && (is_letter(first) || is_digit(first))) return true;
  if (last == '&' && first == 'H') return true;
  if (last == '-' && first == '>') return true;
  if (last == '<' && (first == '=' || first == '>')) return true;
  if (last == '>' && first == '=') return true;
  return last == '\r';  // a CR before the newline would be taken with it
}

bool number_text(const SourceToken& t) {
  return t.kind == SourceToken::kChar && (is_digit(t.text[0]) || t.text == ".");
}

// Blanks for reading: around everything but inside numbers, before , ; ) $
// and after (.
bool blank_wanted(const SourceToken& a, const SourceToken& b) {
  if (number_text(a) && number_text(b)) return false;
  if (b.prefix.empty() && b.kind == SourceToken::kChar && b.text.find_first_of(",;)$") == 0) return false;
  if (a.kind == SourceToken::kOperator && (a.text == "(" || a.text == "&H")) return false;
  return true;
}

std::string written_form(const SourceToken& t) {
  return t.prefix.empty() ? t.text : "#procedure " + t.prefix + " " + t.text;
}

}  // namespace

std::optional<std::vector<SourceToken>> tokens_for(std::string_view bytes, const KeywordCodes& keywords,
                                                   const SymbolSet& symbols, const std::string& scope,
                                                   std::size_t* stuck_at) {
  Tiler tiler(bytes, keywords, symbols, scope);
  std::vector<SourceToken> tokens;
  // stuck_at is written only on failure and may be null. An empty record succeeds with no tokens.
  if (!tiler.solve(0, State{}, tokens)) {
    if (stuck_at) *stuck_at = tiler.furthest();
    return std::nullopt;
  }
  return tokens;
}

std::string join_tokens(const std::vector<SourceToken>& tokens, bool pretty) {
  std::string line;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // The needed blanks go in even when pretty is false, as the line would read differently
    // without them.
    if (i > 0 && (blank_needed(tokens[i - 1], tokens[i]) || (pretty && blank_wanted(tokens[i - 1], tokens[i]))))
      line += ' ';
    line += written_form(tokens[i]);
  }
  // A line beginning with '&' would continue the line before it.
  if (!line.empty() && line[0] == '&') line.insert(0, " ");
  // The empty token stands for the end of the line, where only a trailing CR calls for a blank.
  if (!tokens.empty() && blank_needed(tokens.back(), SourceToken{})) line += ' ';
  return line;
}
