// One document edited through the language server by a sequence of
// incremental didChange notifications made from arbitrary bytes, checked
// against a plain model of the edits and against a fresh analysis of the
// final text. Shared by the fuzz target and its deterministic test.
//
// The bytes: a mode byte and the initial text (lines of the example, or
// characters of their own), then changes until the bytes run out. A change
// is an op byte, then its range's positions and its text. Positions may lie
// past their line or the document; texts hold CR, LF, NUL, Latin-1
// characters and characters Latin-1 cannot hold (one and two UTF-16 units).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framing.h"
#include "kaldo_analyzer.h"
#include "server.h"
#include "uri.h"

namespace lsp_edits {

using lsp::json;

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return at_ >= bytes_.size(); }
  unsigned char next() { return empty() ? 0 : static_cast<unsigned char>(bytes_[at_++]); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// One character of an edit's text: as the editor sends it (UTF-8), and the
// Latin-1 bytes the document is to hold for it.
struct Piece {
  std::string utf8;
  std::string latin1;
};

inline Piece piece_of(unsigned char b) {
  static constexpr std::string_view kAlphabet = "abcdeXYZ019 _=#\"'&,:\n\n\r\r\t";
  if (b < 0xB0) {
    std::string ascii(1, kAlphabet[b % kAlphabet.size()]);
    return {ascii, ascii};
  }
  if (b < 0xF8) {
    unsigned cp = 0x80u + (b - 0xB0u);  // C1 controls and the first Latin-1 letters
    return {{static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))},
            std::string(1, static_cast<char>(cp))};
  }
  if (b < 0xFC) return {std::string(1, '\0'), std::string(1, '\0')};
  if (b < 0xFE) return {"\xE2\x82\xAC", "?"};  // the euro sign: one UTF-16 unit
  return {"\xF0\x9F\x98\x80", "??"};             // beyond the BMP: two units
}

inline Piece text_of(ByteReader& in, std::size_t length) {
  Piece out;
  for (std::size_t i = 0; i < length && !in.empty(); ++i) {
    Piece p = piece_of(in.next());
    out.utf8 += p.utf8;
    out.latin1 += p.latin1;
  }
  return out;
}

// A line or character count: mostly small, sometimes far past any text.
inline std::uint64_t count_of(unsigned char b, unsigned small) {
  switch (b) {
    case 0xFC: return 1000;
    case 0xFD: return std::numeric_limits<std::uint32_t>::max();
    case 0xFE: return std::uint64_t{1} << 53;
    case 0xFF: return std::numeric_limits<std::uint64_t>::max();
    default: return b % small;
  }
}

// The document as the protocol defines the edits on it, kept in Latin-1
// bytes, where every character is one UTF-16 unit.
struct Model {
  std::string text;

  // Offset of (line, character): lines end at LF, CR LF or CR; a character
  // past its line's end is the line's end, a line past the last is the end.
  std::size_t offset(std::uint64_t line, std::uint64_t character) const {
    std::size_t start = 0;
    for (std::uint64_t l = 0; l < line; ++l) {
      std::size_t cut = text.find_first_of("\r\n", start);
      if (cut == std::string::npos) return text.size();
      start = cut + (text.compare(cut, 2, "\r\n") == 0 ? 2 : 1);
    }
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    return start + static_cast<std::size_t>(std::min<std::uint64_t>(character, end - start));
  }

  void replace(std::size_t begin, std::size_t end, const std::string& bytes) {
    if (end < begin) std::swap(begin, end);
    text = text.substr(0, begin) + bytes + text.substr(end);
  }
};

inline std::string utf8_of(const std::string& latin1) {
  std::string out;
  for (char c : latin1) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// The initial text: some lines of the example, LF or CR LF, or characters
// of the bytes' own.
inline Piece initial_text(ByteReader& in, std::string_view example) {
  unsigned char mode = in.next();
  if (mode & 1) return text_of(in, in.next() % 64);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < example.size();) {
    std::size_t lf = example.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? example.size() : lf + 1;
    lines.push_back(example.substr(start, end - start));
    start = end;
  }
  std::string text;
  if (!lines.empty()) {
    std::size_t first = (in.next() * 2u) % lines.size(), count = in.next() % 40 + 1;
    for (std::size_t i = first; i < lines.size() && i < first + count; ++i) text += lines[i];
  }
  if (mode & 2)
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
      text.insert(at, "\r");
  return {text, text};  // the example is ASCII
}

class Client {
 public:
  explicit Client(lsp::Server& server) : server_(server) {
    send({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
          {"params", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}}}});
    send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
  }
  void send(const json& m) { server_.receive(lsp::frame(m.dump())); }
  void open(const std::string& uri, std::int64_t version, const std::string& utf8) {
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didOpen"},
          {"params", {{"textDocument", {{"uri", uri}, {"languageId", "tremic"}, {"version", version}, {"text", utf8}}}}}});
  }
  void change(const std::string& uri, std::int64_t version, json changes) {
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params", {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", std::move(changes)}}}});
  }

 private:
  lsp::Server& server_;
};

// A server with kaldo's analysis, keeping the last diagnostics published per URI.
struct Served {
  lsp::KaldoAnalyzer analyzer;
  std::map<std::string, json> published;
  lsp::Server server{[this](const json& m) {
                       if (m.value("method", "") == "textDocument/publishDiagnostics")
                         published[m["params"]["uri"]] = m["params"];
                     },
                     analyzer};
  Client client{server};
};

// One content change read from the bytes, sent as JSON and made on the model.
inline json change_of(ByteReader& in, Model& model) {
  unsigned char op = in.next();
  if (op % 16 == 0) {  // a whole new text
    Piece text = text_of(in, in.next() % 48);
    model.text = text.latin1;
    return {{"text", text.utf8}};
  }
  std::uint64_t line = count_of(in.next(), 12), character = count_of(in.next(), 40);
  std::uint64_t end_line = line, end_character = character;
  if (!(op & 0x10)) {  // else an insertion
    end_line = line + count_of(in.next(), 3);
    end_character = count_of(in.next(), 40);
  }
  Piece text = op & 0x40 ? Piece{} : text_of(in, in.next() % 10);
  std::size_t begin = model.offset(line, character), end = model.offset(end_line, end_character);
  model.replace(begin, end, text.latin1);
  json start = {{"line", line}, {"character", character}}, stop = {{"line", end_line}, {"character", end_character}};
  if (op & 0x20) std::swap(start, stop);  // a range given backwards
  return {{"range", {{"start", start}, {"end", stop}}}, {"text", text.utf8}};
}

// Runs the sequence the bytes give on a document in folder (which holds
// the keyword file). Empty when every check holds, else what failed.
inline std::string check_edit_sequence(std::string_view bytes, const std::filesystem::path& folder,
                                       std::string_view example) {
  constexpr int kMaxNotifications = 48;
  const std::string uri = lsp::uri_from_path((folder / "EDITS.TME").string());
  ByteReader in(bytes);
  Piece initial = initial_text(in, example);
  Model model{initial.latin1};
  Served edited;
  std::int64_t version = 1;
  edited.client.open(uri, version, initial.utf8);
  for (int n = 0; n < kMaxNotifications && !in.empty(); ++n) {
    unsigned char group = in.next();
    json changes = json::array();
    for (int k = 0; k <= group % 3; ++k) changes.push_back(change_of(in, model));
    edited.client.change(uri, ++version, std::move(changes));
    const lsp::Document* doc = edited.server.documents().find(uri);
    if (!doc) return "the document is no longer open";
    if (doc->text() != model.text)
      return "after change " + std::to_string(n) + " the text is\n" + json(utf8_of(doc->text())).dump() +
             "\nnot\n" + json(utf8_of(model.text)).dump();
    if (group & 0x80) edited.server.idle();
  }
  edited.server.idle();
  Served fresh;
  fresh.client.open(uri, version, utf8_of(model.text));
  fresh.server.idle();
  json last = edited.published[uri], expected = fresh.published[uri];
  if (last != expected)
    return "published after the edits:\n" + last.dump() + "\nfor the final text opened afresh:\n" + expected.dump();
  return {};
}

}  // namespace lsp_edits
