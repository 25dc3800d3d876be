/*
 * Finds a program that includes a given .TMC file by trying the .TME programs of the same folder.
 * They are gathered from the open buffers first and then from disk, so an editor's unsaved text
 * takes the place of the saved file. Each text is scanned for #INCLUDE lines, whose names are
 * resolved through OpenSources and compared with the path sought.
 */
#include "includer.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lexer.h"
#include "open_sources.h"
#include "source_scan.h"
#include "uri.h"

namespace lsp {

namespace {

// The caller gives upper in capitals; only a to z in the name's tail are raised, so "prog.tme"
// matches ".TME".
bool has_extension(const std::string& name, std::string_view upper) {
  if (name.size() < upper.size()) return false;
  std::string tail = name.substr(name.size() - upper.size());
  for (char& c : tail)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return tail == upper;
}

// Binary mode keeps line ends as they are; a file that cannot be opened reads as empty.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The .TME programs of a folder by name: open buffers, then files on disk.
std::map<std::string, Includer> programs_in(const std::string& folder, const DocumentStore& open) {
  std::map<std::string, Includer> programs;
  for (const auto& [uri, doc] : open.all()) {
    // rfind from 0 is a prefix test. With folder "/a/", "/a/b/X.TME" leaves "b/X.TME", whose slash
    // shows it lies in a subfolder.
    if (!doc.path() || doc.path()->rfind(folder, 0) != 0) continue;
    std::string name = doc.path()->substr(folder.size());
    if (name.find('/') == std::string::npos && has_extension(name, ".TME"))
      programs.emplace(name, Includer{*doc.path(), uri, doc.text()});
  }
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    // A name already present came from an open buffer, which wins over the disk.
    if (!has_extension(name, ".TME") || programs.count(name) || !entry.is_regular_file(ec)) continue;
    std::string path = folder + name;
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    programs.emplace(name, Includer{path, uri_from_path(absolute.empty() ? path : absolute), read_file(path)});
  }
  return programs;
}

// Whether a line of text is #INCLUDE naming, as a run from folder opens
// it, the file at path.
bool includes(const std::string& text, const std::string& folder, const std::string& path,
              const DocumentStore& open) {
  for (const SourceLine& line : scan_source(text)) {
    const std::vector<SourceToken>& tk = line.tokens;
    if (tk.size() < 3 || !tk[0].is('#') || tk[1].code != TK_INCLUDE || tk[2].code != TK_STRING ||
        tk[2].text.size() < 2)
      continue;
    // The token's first and last characters, its quotes, are dropped: 7 characters of "A.TMC"
    // become 5.
    std::string requested = folder + tk[2].text.substr(1, tk[2].text.size() - 2);
    OpenSources files(open);
    std::string why;
    // The path the name resolved to is compared, not the name as written; one that cannot be
    // opened is no match.
    if (files.open(requested, &why) && files.find(requested)->path == path) return true;
  }
  return false;
}

}  // namespace

std::optional<Includer> includer_of(const std::string& path, const DocumentStore& open) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || !has_extension(path, ".TMC")) return std::nullopt;
  // The slash is kept so that a file name can be appended directly.
  std::string folder = path.substr(0, slash + 1);
  // The map runs in name order, so if A.TME and B.TME both include the file, A.TME is returned.
  for (auto& [name, program] : programs_in(folder, open))
    if (includes(program.text, folder, path, open)) return std::move(program);
  return std::nullopt;
}

}  // namespace lsp
