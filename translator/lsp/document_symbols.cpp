/*
 * Makes the outline from the analysis's declarations, taken in their order there and limited to
 * one uri. Each leads to a table entry that gives the symbol's name, detail and kind. A procedure
 * goes to the top level with a range over its whole body, and later names belonging to it become
 * its children. A name whose procedure has not come up before it stays at the top level.
 */
#include "document_symbols.h"

#include <map>

#include "lexer.h"
#include "state.h"
#include "text_encoding.h"

namespace lsp {

namespace {

// SymbolKind of the protocol for each kind of entry.
int symbol_kind(char typ) {
  switch (typ) {
    case 'P': return 12;  // Function
    case 'L': return 20;  // Key: a place to go to
    case 'C':
    case 'S': return 14;  // Constant
    default: return 13;   // Variable
  }
}

// The end of the #ENDPROC line that closes the procedure declared at
// begin, else the end of the text.
std::size_t procedure_end(const std::string& text, std::size_t begin) {
  // The search starts on the line after the declaration, and each round looks at one line.
  std::size_t start = text.find('\n', begin);
  while (start != std::string::npos) {
    ++start;
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string::npos ? text.size() : lf;
    std::size_t first = start;
    while (first < end && is_blank(static_cast<unsigned char>(text[first]))) ++first;
    // compare takes fewer than 8 characters near the end of the text and then finds them unequal.
    // The CR of a CR LF is left out of the range.
    if (text.compare(first, 8, "#ENDPROC") == 0) return end > start && text[end - 1] == '\r' ? end - 1 : end;
    start = lf;
  }
  return text.size();
}

// The search starts one byte back, so an offset on a line feed belongs to the line it ends. In
// "ab\ncd", offset 4 finds the line feed at 2 and gives 3; offset 0 is set apart because at - 1
// would wrap.
std::size_t line_start(const std::string& text, std::size_t at) {
  std::size_t lf = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  return lf == std::string::npos ? 0 : lf + 1;
}

}  // namespace

std::string generated_name(const tab2& e) {
  switch (e.typ) {
    case 'V':
    case 'F': return std::string(e.Tsym.view());
    case 'C':
    case 'S': return std::string(e.kval.view());
    default: return "line " + std::to_string(e.line);
  }
}

json document_symbols(const Analysis& a, const std::string& uri, const std::string& text,
                      const std::function<json(std::size_t, std::size_t)>& range) {
  const Translator& t = *a.state;
  json top = json::array();
  // Indexes are kept, not references, because top may move its elements as it grows.
  std::map<std::string, std::size_t> procedure_at;  // a procedure of this text: its place in top
  for (const Declaration& d : a.declarations) {
    if (d.uri != uri) continue;
    const tab2& e = t.us_tab[d.entry];
    json symbol = {{"name", utf8_from_latin1(e.id.view())},
                   {"detail", utf8_from_latin1(generated_name(e))},
                   {"kind", symbol_kind(e.typ)},
                   {"range", range(d.begin, d.end)},
                   {"selectionRange", range(d.begin, d.end)}};
    if (e.typ == 'P') {
      // Only range is widened; selectionRange stays on the declaration, which the protocol wants
      // inside range.
      symbol["range"] = range(line_start(text, d.begin), procedure_end(text, d.begin));
      symbol["children"] = json::array();
      procedure_at[std::string(e.id.view())] = top.size();
      top.push_back(std::move(symbol));
      continue;
    }
    auto owner = procedure_at.find(std::string(e.proc.view()));
    if (owner != procedure_at.end())
      top[owner->second]["children"].push_back(std::move(symbol));
    else
      top.push_back(std::move(symbol));
  }
  return top;
}

}  // namespace lsp
