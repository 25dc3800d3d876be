// The editing requests on half-typed and hostile text: every one answers,
// none ends the server.
#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace editing_hostile_test {
namespace {

using lsp_test::EditingSession;
using lsp_test::json;

// Each request of the editing features at the end of the document (and a
// code action for a made-up error 11 and 12 over its last bytes): a
// result, never an error.
void ask_all(EditingSession& s, const std::string& name, const std::string& text) {
  json end = lsp_test::place_of(text + "\x01", "\x01");
  json range = {{"start", {{"line", 0}, {"character", 0}}}, {"end", end}};
  json made_up = json::array({{{"range", range}, {"code", 11}, {"source", "kaldo"}, {"message", "x"}},
                              {{"range", range}, {"code", 12}, {"source", "kaldo"}, {"message", "x"}}});
  json actions = s.doc(name);
  actions["range"] = range;
  actions["context"] = {{"diagnostics", made_up}};
  for (const auto& [method, params] : std::vector<std::pair<std::string, json>>{
           {"textDocument/semanticTokens/full", s.doc(name)},
           {"textDocument/foldingRange", s.doc(name)},
           {"textDocument/completion", s.at(name, end)},
           {"textDocument/completion", s.at(name, {{"line", 0}, {"character", 1}})},
           {"textDocument/codeAction", actions}}) {
    json r = s.ask(11, method, params);
    ASSERT_TRUE(r.contains("result")) << method << " " << r.dump();
  }
}

TEST(EditingHostile, EveryPrefixOfTheExample) {
  EditingSession s;
  std::string main = s.text("PUMP.TME");
  for (std::size_t n = 0; n <= main.size(); n += 37) {
    std::string prefix = main.substr(0, n);
    s.open("PUMP.TME", prefix, static_cast<int>(n) + 1);
    s.analyse();
    ask_all(s, "PUMP.TME", prefix);
    if (HasFatalFailure()) return;
  }
}

TEST(EditingHostile, AMegabyteOfNulCrAndHighBytes) {
  EditingSession s;
  std::string text;
  const std::string pieces[] = {std::string("\0", 1), "\r", "\xE8\xFF", "#IF _0\n", "&", "_", "\"", "#->", "'x\n",
                                "#DECLCONST\n", "A = _\n", std::string(600, 'y'), "\n"};
  for (std::size_t i = 0; text.size() < (1u << 20); ++i) text += pieces[(i * 7) % std::size(pieces)];
  s.write("HOSTILE.TME", text);
  s.open("HOSTILE.TME", lsp::utf8_from_latin1(text));  // the editor's text: each byte its Latin-1 character
  s.analyse();
  ask_all(s, "HOSTILE.TME", text);
}

}  // namespace
}  // namespace editing_hostile_test
