// The bundled example served with the editing features (completion,
// semantic tokens, folding ranges, code actions), and the small fixtures
// their tests add beside it.
#pragma once

#include <string>

#include "editing_features.h"
#include "example_fixture.h"

namespace lsp_test {

// A program of its own beside the example, using its keyword file: a
// constant decides an #IF that is false, and pass 1 skips a comment, a
// program line and a #PROC in it.
inline constexpr const char* kFalseIf =
    "' FALSEIF.TME\n"            // 0
    "#DECLCONST\n"               // 1
    "Debug = _2 - _2\n"          // 2
    "#END\n"                     // 3
    "#DECLVAR\n"                 // 4
    "Count\n"                    // 5
    "#END\n"                     // 6
    "#CODE\n"                    // 7
    "Count = _1\n"               // 8
    "#IF Debug\n"                // 9
    "' a note left out too\n"    // 10
    "PRINT Count\n"              // 11
    "#PROC Hidden\n"             // 12
    "#ENDIF\n"                   // 13
    "PRINT Count ' shown\n"      // 14
    "#END\n";                    // 15

struct EditingSession : ExampleSession {
  EditingSession() { lsp::register_editing_features(server, analyzer); }

  json doc(const std::string& name) const { return {{"textDocument", {{"uri", uri(name)}}}}; }
  json at(const std::string& name, const json& position) const {
    json p = doc(name);
    p["position"] = position;
    return p;
  }
  // Opens and analyses a text, under name, written to the folder too.
  void show(const std::string& name, const std::string& text) {
    write(name, text);
    open(name, text);
    analyse_result = analyse();
  }
  std::map<std::string, json> analyse_result;
};

// p moved on by n characters.
inline json moved(json p, int n) {
  p["character"] = p["character"].get<int>() + n;
  return p;
}

}  // namespace lsp_test
