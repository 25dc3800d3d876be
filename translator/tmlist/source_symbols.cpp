#include "source_symbols.h"

#include <charconv>

#include "kaldo_files.h"
#include "lexer.h"
#include "state.h"
#include "symbols.h"

namespace {

constexpr std::size_t kValueScanEnd = 39;

// The model's diagnostics (a 261st variable, say) are not shown: the
// recovered source reports them itself when it is translated.
struct SilentConsole : Console {
  void write(const std::string&) override {}
  void wait_key() override {}
};

SilentConsole& silent_console() {
  static SilentConsole console;
  return console;
}

const std::vector<int>& none() {
  static const std::vector<int> empty;
  return empty;
}

template <typename Map, typename Key>
const std::vector<int>& find_in(const Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? none() : it->second;
}

}  // namespace

bool is_identifier(std::string_view s) {
  if (s.empty() || s.size() > static_cast<std::size_t>(kMaxIdent) || !is_letter(s[0])) return false;
  for (char c : s)
    if (!is_letter(c) && !is_digit(c)) return false;
  return true;
}

ReservedWords::ReservedWords(const KeywordTable& rw) {
  for (std::size_t k = 1; k < rw.size() && !rw[k].id.empty(); ++k) keywords_.insert(upper(rw[k].id.view()));
}

bool ReservedWords::reserved(std::string_view name) const {
  // Directives are compared letter for letter, so another letter case of one is not reserved here;
  // keywords are matched in capitals.
  for (const char* directive : kDirectiveNames)
    if (name == directive) return true;
  return keywords_.count(upper(name)) > 0;
}

bool NameBook::usable_scope_name(const std::string& name) const {
  return is_identifier(name) && !reserved_.reserved(name) && main_.count(name) == 0;
}

// A name for "Main" must be unused in all procedures too, while a name for a procedure is checked
// against "Main" and that procedure only, so two procedures may share one. shadow_main lifts the
// check against "Main" and has no effect when scope is "Main" itself.
bool NameBook::free(const std::string& name, const std::string& scope, bool shadow_main) const {
  if (!is_identifier(name) || reserved_.reserved(name) || scopes_.count(name)) return false;
  if (main_.count(name) && !(shadow_main && scope != kMainScope)) return false;
  if (scope != kMainScope) {
    auto it = in_proc_.find(scope);
    return it == in_proc_.end() || it->second.count(name) == 0;
  }
  for (const auto& [proc, names] : in_proc_)
    if (names.count(name)) return false;
  return true;
}

// base must hold only letters and digits, a letter first, since a number at the end cannot mend a
// bad character. Numbering starts at 2: a taken ABC becomes ABC2, then ABC3. The stem is cut so
// that stem and number together stay within kMaxIdent.
std::string NameBook::take(const std::string& base, const std::string& scope, bool shadow_main) {
  std::string stem = base.substr(0, static_cast<std::size_t>(kMaxIdent));
  std::string name = stem;
  for (int n = 2; !free(name, scope, shadow_main); ++n) {
    std::string suffix = std::to_string(n);
    name = stem.substr(0, static_cast<std::size_t>(kMaxIdent) - suffix.size()) + suffix;
  }
  if (scope == kMainScope)
    main_.insert(name);
  else
    in_proc_[scope].insert(name);
  return name;
}

// The scan stops at index 40 at the latest, and a closing quote right there still counts, so up to
// 39 characters come back. An empty pair of quotes gives an empty string, not nullopt.
std::optional<std::string> constant_bytes(std::string_view kval) {
  std::size_t end = 1;
  while (end <= kValueScanEnd && end < kval.size() && kval[end] != '"') ++end;
  if (kval.empty() || kval[0] != '"' || end >= kval.size() || kval[end] != '"') return std::nullopt;
  return std::string(kval.substr(1, end - 1));
}

// Reads from index 1 and stops at the first character that is no digit, so "12AB" gives 12. The
// arithmetic wraps at 16 bits: "70000" gives 4464 and "-5" gives 65531.
std::optional<uint16_t> constant_number_of(std::string_view kval) {
  std::size_t i = 1;
  bool negative = i < kval.size() && kval[i] == '-';
  if (negative) ++i;
  if (i >= kval.size() || !is_digit(kval[i])) return std::nullopt;
  uint16_t n = 0;
  for (; i < kval.size() && is_digit(kval[i]); ++i) n = static_cast<uint16_t>(n * 10 + (kval[i] - '0'));
  return negative ? static_cast<uint16_t>(-n) : n;
}

SymbolSet::SymbolSet(bool with_model) {
  if (with_model) model_ = std::make_unique<Translator>(silent_console());
}

// Defined here because unique_ptr needs the complete Translator to delete it, and the header only
// declares the name.
SymbolSet::~SymbolSet() = default;

namespace {

// Enters s into the model as its declaration in the recovered source would.
void declare_in_model(Translator& t, RecoveredSymbol& s) {
  t.type = s.kind;
  t.ThisProc = s.scope;
  if (s.kind == 'C' || s.kind == 'S') {
    t.mnemo = s.name;
    t.token = s.value;
  } else {
    t.token = s.name;
  }
  t.line_c = static_cast<int16_t>(s.line);
  add_symb(t);
  const tab2& e = t.us_tab[t.usymb_idx];
  if (s.kind == 'V' || s.kind == 'F') s.tsym = std::string(e.Tsym.view());
}

// What a reference by name and after '_' puts into a record.
void work_out_bytes(RecoveredSymbol& s) {
  switch (s.kind) {
    case 'V':
    case 'F':
      s.bytes = s.tsym;
      break;
    case 'C':
      if (auto b = constant_bytes(s.value)) s.bytes = *b;
      else s.referable = false;
      s.number = constant_number_of(s.value);
      break;
    case 'S':
      // A string keeps its quotes, since with_string() is searched with the quoted text of the
      // record.
      if (auto b = constant_bytes(s.value)) s.bytes = "\"" + *b + "\"";
      else s.referable = false;
      break;
    default: {  // 'L', 'P'
      char digits[8];
      auto line = static_cast<int16_t>(s.line);
      s.bytes.assign(digits, std::to_chars(digits, digits + sizeof digits, line).ptr);
      s.number = static_cast<uint16_t>(line);
    }
  }
  // A value text "STAMP" takes the time of the translation instead.
  if ((s.kind == 'C' || s.kind == 'S') && s.value == "\"STAMP\"") s.referable = false;
}

}  // namespace

int SymbolSet::add(RecoveredSymbol s) {
  int model_index = 0;
  if (model_) {
    // Checked before anything is stored, so a full table leaves symbols_ and model_index_
    // unchanged and in step.
    if (model_->usymb_idx >= kMaxSymbols) return -1;
    declare_in_model(*model_, s);
    model_index = model_->usymb_idx;
  }
  work_out_bytes(s);
  symbols_.push_back(std::move(s));
  model_index_.push_back(model_index);
  return static_cast<int>(symbols_.size()) - 1;
}

Reach SymbolSet::reach(int i, const std::string& from_scope) const {
  const RecoveredSymbol& s = at(i);
  if (!model_) return s.scope == from_scope || s.scope == kMainScope ? Reach::kPlain : Reach::kPrefixed;
  // Each call overwrites the model's search fields although the method is const, so SrchProc is
  // set before both lookups. Finding a different entry is no match: a name hidden by another falls
  // through to the lookup with the procedure given.
  Translator& t = *model_;
  int16_t wanted = static_cast<int16_t>(model_index_[static_cast<std::size_t>(i)]);
  t.token = s.name;
  t.ThisProc = from_scope;
  t.SrchProc = 0;
  if (srch_symb(t) == wanted) return Reach::kPlain;
  t.SrchProc = 1;
  t.ProcToSrch = s.scope;
  if (srch_symb(t) == wanted) return Reach::kPrefixed;
  return Reach::kNone;
}

// Has to run again after symbols are added or changed through at(), as the maps hold copies of the
// keys. The indexes in each list rise in declaration order.
void SymbolSet::index() {
  by_tsym_.clear();
  by_string_.clear();
  by_number_.clear();
  by_first_byte_.clear();
  for (std::size_t k = 0; k < symbols_.size(); ++k) {
    const RecoveredSymbol& s = symbols_[k];
    int i = static_cast<int>(k);
    if (!s.referable) continue;
    if (s.kind == 'V' || s.kind == 'F') by_tsym_[s.tsym].push_back(i);
    if (s.kind == 'S') by_string_[s.bytes].push_back(i);
    if (s.number) by_number_[*s.number].push_back(i);
    if ((s.kind == 'C' || s.kind == 'L' || s.kind == 'P') && !s.bytes.empty())
      by_first_byte_[static_cast<uint8_t>(s.bytes[0])].push_back(i);
  }
}

const std::vector<int>& SymbolSet::with_tsym(const std::string& tsym) const { return find_in(by_tsym_, tsym); }
const std::vector<int>& SymbolSet::with_string(const std::string& b) const { return find_in(by_string_, b); }
const std::vector<int>& SymbolSet::with_number(uint16_t n) const { return find_in(by_number_, n); }
const std::vector<int>& SymbolSet::values_from(uint8_t b) const { return find_in(by_first_byte_, b); }
