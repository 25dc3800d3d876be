// The editor's documents kept in step: open, change (whole or by ranges),
// save and close. Text and positions are converted here, at the border.
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "server.h"

namespace lsp {

namespace {

// A line or column: negative counts as 0, anything past the end clamps later.
std::uint64_t count(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) return 0;
  if (v.is_number_float()) {
    double d = v.get<double>();
    return d <= 0 ? 0 : d >= 1e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(d);
  }
  throw RequestError(kInvalidParams, "a line or character is no number");
}

Position position_of(const json& p) { return {count(p.at("line")), count(p.at("character"))}; }

// One content change as sent: a range and its new text, or a whole text.
struct Change {
  std::optional<std::pair<Position, Position>> range;
  std::string text;
};

std::vector<Change> changes_of(const json& list, PositionEncoding e) {
  if (!list.is_array()) throw RequestError(kInvalidParams, "contentChanges is no array");
  std::vector<Change> changes;
  for (const json& c : list) {
    Change change{std::nullopt, latin1_from_utf8(c.at("text").get_ref<const std::string&>(), e)};
    if (c.contains("range"))
      change.range = {position_of(c["range"].at("start")), position_of(c["range"].at("end"))};
    changes.push_back(std::move(change));
  }
  return changes;
}

const std::string& uri_of(const json& params) {
  return params.at("textDocument").at("uri").get_ref<const std::string&>();
}

}  // namespace

void Server::register_text_sync() {
  dispatcher_.on_notification("textDocument/didOpen", [this](const json& p) { did_open(p); });
  dispatcher_.on_notification("textDocument/didChange", [this](const json& p) { did_change(p); });
  dispatcher_.on_notification("textDocument/didClose", [this](const json& p) { did_close(p); });
  dispatcher_.on_notification("textDocument/didSave", [this](const json& p) { did_save(p); });
}

void Server::did_open(const json& params) {
  const json& item = params.at("textDocument");
  std::int64_t version = item.at("version").get<std::int64_t>();
  std::string text = latin1_from_utf8(item.at("text").get_ref<const std::string&>(), encoding_);
  pending_.insert(documents_.open(uri_of(params), version, std::move(text)).uri());
}

// Every change is read before the first is made, so that a malformed one
// leaves the document as it was.
void Server::did_change(const json& params) {
  Document* doc = documents_.find(uri_of(params));
  if (!doc) return;
  std::int64_t version = params["textDocument"].at("version").get<std::int64_t>();
  for (Change& c : changes_of(params.at("contentChanges"), encoding_)) {
    if (!c.range) {
      doc->reset(std::move(c.text));
      continue;
    }
    std::size_t begin = doc->lines().offset(doc->text(), c.range->first, encoding_);
    std::size_t end = doc->lines().offset(doc->text(), c.range->second, encoding_);
    if (end < begin) std::swap(begin, end);
    doc->edit(begin, end, c.text);
  }
  doc->set_version(version);
  mark_changed(doc->uri());
}

// A closed document's diagnostics are cleared.
void Server::did_close(const json& params) {
  const std::string& uri = uri_of(params);
  if (!documents_.find(uri)) return;
  analyzer_.forget(uri);
  documents_.close(uri);
  drop_analysis(uri);
  mark_changed(uri);  // the programs that read its buffer read the file now
  pending_.erase(uri);
  publish(uri);
}

void Server::did_save(const json& params) {
  Document* doc = documents_.find(uri_of(params));
  if (!doc) return;
  if (params.contains("text"))
    doc->reset(latin1_from_utf8(params["text"].get_ref<const std::string&>(), encoding_));
  mark_changed(doc->uri());
}

// The document is analysed again, and so is every open program whose last
// analysis read it: an included file's change is that program's change too.
void Server::mark_changed(const std::string& uri) {
  pending_.insert(uri);
  for (const auto& [origin, read] : read_by_)
    if (origin != uri && read.count(uri) && documents_.find(origin)) pending_.insert(origin);
}

}  // namespace lsp
