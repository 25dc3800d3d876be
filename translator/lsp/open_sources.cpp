/*
 * Gives an analysis its sources and keeps each one for turning kaldo's lines and columns into byte
 * offsets. open has read choose between the editor's buffer and the disk, stores the File under
 * the path requested, then tells on_open. find takes that same requested path, which may differ in
 * letter case from the path found.
 */
#include "open_sources.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "uri.h"

namespace lsp {

namespace {

// Keeps the trailing slash, so the file name is what follows folder.size(); a path without a slash
// has an empty folder.
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::size_t OpenSources::File::offset(std::size_t line, std::size_t column) {
  // An empty table means not yet built, since even an empty text gets the start 0. It is built
  // once, so text must not change afterwards.
  if (starts.empty()) {
    starts.reserve(text.size() / 32 + 1);
    starts.push_back(0);
    const char* data = text.data();
    for (const char* at = data; at < data + text.size() &&
                                (at = static_cast<const char*>(std::memchr(at, '\n', text.size() - (at - data))));)
      starts.push_back(static_cast<std::size_t>(++at - data));
  }
  if (line == 0) line = 1;
  if (line > starts.size()) return text.size();
  std::size_t start = starts[line - 1];
  // The line ends at the next line's LF, or the CR before it; the last at the text's end.
  std::size_t end = line < starts.size() ? starts[line] - 1 : text.size();
  if (line < starts.size() && end > start && text[end - 1] == '\r') --end;
  return std::min(start + (column == 0 ? 0 : column - 1), end);
}

// The end of the line holding offset: its LF, or the CR of its CR LF.
std::size_t OpenSources::File::line_end(std::size_t offset) const {
  std::size_t lf = text.find('\n', offset);
  if (lf == std::string::npos) return text.size();
  // An LF at offset itself is returned as it is, even after a CR, so the end does not fall before
  // offset.
  return lf > offset && text[lf - 1] == '\r' ? lf - 1 : lf;
}

std::unique_ptr<OpenSources::File> OpenSources::read(const std::string& path, std::string* why) const {
  // An open document of that name, exactly, then in any case.
  const Document* found = nullptr;
  for (const auto& [uri, doc] : open_.all())
    if (doc.path() && *doc.path() == path) found = &doc;
  bool on_disk = std::filesystem::exists(path);
  // Letter case is ignored only when neither an open document nor the disk has the exact name, so
  // an exact file on disk wins over a buffer whose name differs in case. The folder must still
  // match exactly.
  if (!found && !on_disk) {
    std::string folder = folder_of(path);
    std::string name = path.substr(folder.size());
    for (const auto& [uri, doc] : open_.all())
      if (doc.path() && folder_of(*doc.path()) == folder &&
          same_ignoring_case(doc.path()->substr(folder.size()), name))
        found = &doc;
  }
  auto file = std::make_unique<File>();
  if (found) {
    file->path = *found->path();
    file->uri = found->uri();
    file->text = found->text();
    return file;
  }
  file->path = dos_resolve(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file->path, ec)) {
    // Called only to fill in why; the stream it returns is discarded.
    InStream::open(path, why);  // for the reason kaldo would give
    if (why && why->empty()) *why = "not a regular file";
    return nullptr;
  }
  std::ifstream in(file->path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in && !in.eof()) {
    if (why) *why = "cannot be read";
    return nullptr;
  }
  file->text = bytes.str();
  // Made absolute and normal so that "a/../b" and "b" give one URI. If absolute fails it returns
  // an empty path, and the path as found is used.
  std::string absolute = std::filesystem::absolute(file->path, ec).lexically_normal().string();
  file->uri = uri_from_path(absolute.empty() ? file->path : absolute);
  return file;
}

std::unique_ptr<InStream> OpenSources::open(const std::string& path, std::string* why) {
  std::unique_ptr<File> file = read(path, why);
  if (!file) return nullptr;
  auto stream = InStream::from_bytes(file->text);
  // Stored before on_open is called, so the callback can already find the file. Opening the same
  // path again replaces the File and ends the life of a pointer find gave earlier.
  files_[path] = std::move(file);
  if (on_open) on_open(path);
  return stream;
}

OpenSources::File* OpenSources::find(const std::string& requested) {
  auto it = files_.find(requested);
  return it == files_.end() ? nullptr : it->second.get();
}

}  // namespace lsp
