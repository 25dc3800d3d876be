/*
 * Builds the hover text from diagnostics in their published JSON form. Each one whose range holds
 * the cursor adds its number, its message and the explanation looked up again by that number. As
 * the message may already end in the explanation, that tail is cut off first so it is not shown
 * twice.
 */
#include "diagnostic_hover.h"

#include "kaldo_analyzer.h"
#include "text_encoding.h"

namespace lsp {

namespace {

Position diagnostic_position(const json& p) { return {p.at("line").get<std::uint64_t>(), p.at("character").get<std::uint64_t>()}; }

bool before(Position a, Position b) { return a.line < b.line || (a.line == b.line && a.character < b.character); }

// Both ends count: a range from character 4 to 7 of a line holds 4 and 7 but not 8.
bool holds(const json& range, Position at) {
  return !before(at, diagnostic_position(range.at("start"))) && !before(diagnostic_position(range.at("end")), at);
}

// The message without the explanation a diagnostic carries on its last line.
std::string italian_text(const std::string& message, const std::string& english) {
  std::string tail = "\n" + english;
  // The size test comes first, since the subtraction would wrap around for a message shorter than
  // the tail.
  if (!english.empty() && message.size() >= tail.size() &&
      message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
    return message.substr(0, message.size() - tail.size());
  return message;
}

std::string text_of(const json& d) {
  const std::string& message = d.at("message").get_ref<const std::string&>();
  int code = d.value("code", 0);
  if (code == 0) return message;
  std::string english = utf8_from_latin1(explanation(code));
  std::string text = "kaldo error " + std::to_string(code) + ": " + italian_text(message, english);
  return english.empty() ? text : text + "\n\n" + english;
}

}  // namespace

std::string diagnostic_hover(const json& diagnostics, Position at, json* range) {
  std::string out;
  for (const json& d : diagnostics) {
    if (!holds(d.at("range"), at)) continue;
    // An empty out marks the first hit; *range stays untouched when nothing holds the cursor.
    if (out.empty()) {
      *range = d["range"];
    } else {
      out += "\n\n";
    }
    out += text_of(d);
  }
  return out;
}

}  // namespace lsp
