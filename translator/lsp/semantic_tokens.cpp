/*
 * Turns a source into the protocol's flat list of coloured tokens. items_of gathers the role spans
 * of the source model and the comments of its lines, cuts them at line breaks and sorts them by
 * offset; semantic_tokens then converts them to positions and writes each relative to the one
 * before. Types and modifiers travel as numbers that the client reads through the advertised
 * legend, so the enums and the name arrays must stay in step.
 */
#include "semantic_tokens.h"

#include <algorithm>

#include "source_model.h"

namespace lsp {

namespace {

// The legend's order: the index of each type and the bit of each modifier.
enum Type : int { kKeyword, kVariable, kConstant, kLabel, kFunction, kMacro, kString, kNumber, kComment };
constexpr const char* kTypeNames[] = {"keyword", "variable", "constant", "label", "function",
                                      "macro",   "string",   "number",   "comment"};
// Name i of the array below stands for bit 1 << i, so the values are joined with |: the
// declaration of a constant carries 1 | 2 = 3.
enum Modifier : int { kDeclaration = 1, kReadonly = 2, kInactive = 4 };
constexpr const char* kModifierNames[] = {"declaration", "readonly", "inactive"};

// A half-open range of byte offsets. The order looks at begin alone, so items that start together
// count as equal and the stable sort keeps them as they were added.
struct Item {
  std::size_t begin, end;
  int type;
  int modifiers;
  bool operator<(const Item& o) const { return begin < o.begin; }
};

int type_of(Role r) {
  switch (r) {
    case Role::kKeyword: return kKeyword;
    case Role::kVariable: return kVariable;
    case Role::kConstant: return kConstant;
    case Role::kLabel: return kLabel;
    case Role::kProcedure: return kFunction;
    case Role::kDirective: return kMacro;
    case Role::kString: return kString;
    case Role::kNumber: return kNumber;
  }
  // Reached only by a value outside the cases above, since each of them returns.
  return kKeyword;
}

// Each physical line of [begin, end) as an item of its own: a token or
// comment that a continuation line carries on goes on after its '&'.
void add_split(std::vector<Item>& out, const std::string& text, Item item) {
  // For "AB\r\n&CD" from 0 to 7, the first piece is 0 to 2, without the CR. The next begins at 4,
  // skips the '&' and gives 5 to 7.
  while (item.begin < item.end) {
    std::size_t lf = text.find('\n', item.begin);
    std::size_t stop = std::min(item.end, lf == std::string::npos ? text.size() : lf);
    std::size_t piece_end = stop > item.begin && text[stop - 1] == '\r' && stop == lf ? stop - 1 : stop;
    // An empty line within the item gives no piece.
    if (piece_end > item.begin) out.push_back({item.begin, piece_end, item.type, item.modifiers});
    if (stop >= item.end) break;
    item.begin = stop + 1;
    if (item.begin < item.end && text[item.begin] == '&') ++item.begin;
  }
}

std::vector<Item> items_of(const std::string& text, const SourceModel& m) {
  std::vector<Item> out;
  for (const RoleSpan& r : m.roles) {
    int modifiers = (r.declaration ? kDeclaration : 0) | (r.role == Role::kConstant ? kReadonly : 0);
    add_split(out, text, {r.begin, r.end, type_of(r.role), modifiers});
  }
  for (std::size_t i = 0; i < m.lines.size(); ++i) {
    const SourceLine& line = m.lines[i];
    // Tested before the kinds of comment, so a comment line in an inactive part is marked inactive
    // too. inactive runs parallel to lines, one value for each.
    if (m.inactive[i])
      add_split(out, text, {line.begin, line.end, kComment, kInactive});
    else if (line.kind == SourceLine::kComment)
      add_split(out, text, {line.begin, line.end, kComment, 0});
    else if (line.comment != std::string::npos)
      add_split(out, text, {line.comment, line.end, kComment, 0});
  }
  // Roles and comments were added in two passes, while the relative positions written later need
  // ascending offsets.
  std::stable_sort(out.begin(), out.end());
  return out;
}

}  // namespace

json semantic_tokens_legend() {
  return {{"tokenTypes", kTypeNames}, {"tokenModifiers", kModifierNames}};
}

json semantic_tokens(const std::string& text, const std::string& uri, const Analysis* analysis,
                     PositionEncoding e) {
  SourceModel m = model_source(text, uri, analysis);
  LineIndex lines(text);
  json data = json::array();
  Position last{0, 0};
  for (const Item& item : items_of(text, m)) {
    Position from = lines.position(text, item.begin, e);
    Position to = lines.position(text, item.end, e);
    // The protocol's length is counted within one line, so an item that spans two lines or has no
    // width is left out.
    if (to.line != from.line || to.character <= from.character) continue;  // a lone CR inside: not one line
    data.push_back(from.line - last.line);
    data.push_back(from.line == last.line ? from.character - last.character : from.character);
    data.push_back(to.character - from.character);
    data.push_back(item.type);
    data.push_back(item.modifiers);
    // Set only for a token that was written; a skipped item must not move the point from which the
    // client counts.
    last = from;
  }
  return data;
}

void register_semantic_tokens(Server& server, KaldoAnalyzer& analyzer) {
  // The handler keeps references, so the server and the analyzer must outlive its last call. The
  // encoding is asked for at each request, not fixed at registration.
  server.dispatcher().on_request("textDocument/semanticTokens/full", [&server, &analyzer](const json& params) {
    const Document& doc = server.document(params);
    const Analysis* analysis = analysis_reading(analyzer, server.documents(), doc.uri());
    return json{{"data", semantic_tokens(doc.text(), doc.uri(), analysis, server.encoding())}};
  });
  server.advertise({{"semanticTokensProvider", {{"legend", semantic_tokens_legend()}, {"full", true}}}});
}

}  // namespace lsp
