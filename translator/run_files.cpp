#include "run_files.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "diagnostics.h"
#include "state.h"

namespace {

constexpr const char* kKeywordFile = "KALDO.OVL";

void create_output(Translator& t, std::unique_ptr<OutStream>& stream, const Text<13>& name,
                   bool text_mode) {
  std::string path = run_path(t, name.view());
  std::string why;
  stream = OutStream::create(path, text_mode, &why);
  if (stream) return;
  error(t, kErrCannotCreate);
  t.con.warn("kaldo: " + path + ": cannot create: " + why);
}

// The installed copies, in the order they are looked at.
std::vector<std::string> installed_keyword_files() {
  std::vector<std::string> places;
  std::string exe_dir = executable_dir();
  if (!exe_dir.empty()) {
    std::filesystem::path beside = std::filesystem::path(exe_dir) / "../share/kaldo" / kKeywordFile;
    places.push_back(beside.lexically_normal().string());
  }
  places.push_back(std::string(KALDO_DATADIR) + "/kaldo/" + kKeywordFile);
  return places;
}

}  // namespace

std::string run_path(const Translator& t, std::string_view name) {
  std::string path = t.source_dir;
  path.append(name);
  return path;
}

std::unique_ptr<InStream> open_input(Translator& t, std::string_view name) {
  std::string path = run_path(t, name);
  std::string why;
  auto stream = InStream::open(path, &why);
  if (!stream) t.con.warn("kaldo: " + path + ": cannot open: " + why);
  return stream;
}

void create_outputs(Translator& t) {
  create_output(t, t.obj_fp, t.file_obj, false);
  create_output(t, t.obj_fp2, t.file_obj2, false);
  create_output(t, t.sym_fp, t.file_sym, false);
  if (t.list == 1) create_output(t, t.lst_fp, t.file_lst, true);
}

void close_output(Translator& t, std::unique_ptr<OutStream>& stream, const Text<13>& name) {
  if (!stream) return;
  std::string why;
  bool closed = stream->close(&why);
  stream.reset();
  if (!closed) error(t, kErrWriteFailed, run_path(t, name.view()) + ": " + why);
}

void close_outputs(Translator& t) {
  close_output(t, t.obj_fp, t.file_obj);
  close_output(t, t.obj_fp2, t.file_obj2);
  close_output(t, t.sym_fp, t.file_sym);
  close_output(t, t.lst_fp, t.file_lst);
}

std::string find_keyword_file(Translator& t, std::string_view program) {
  const char* named = std::getenv("KALDO_OVL");
  if (named && *named) return named;  // explicit: used even when it is missing
  std::vector<std::string> places{run_path(t, kKeywordFile)};
  for (std::string& place : installed_keyword_files()) places.push_back(std::move(place));
  std::string looked_at;
  for (const std::string& place : places) {
    if (path_exists(dos_resolve(place))) return place;
    looked_at += (looked_at.empty() ? "" : ", ") + place;
  }
  t.con.warn(std::string(program) + ": no keyword file " + std::string(kKeywordFile) +
             " (KALDO_OVL is not set); looked at " + looked_at);
  return {};
}
