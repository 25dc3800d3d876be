/*
 * Finds, opens, creates and closes the files of a run, and reports what fails. Where t.files is
 * set, inputs come from it and outputs are streams that drop their text, so no output file is
 * made. create_outputs fills the stream pointers in t, and close_outputs reports write failures
 * held back until then and empties the pointers.
 */
#include "run_files.h"

#include <cstdlib>
#include <filesystem>

#include "diagnostics.h"
#include "library_io.h"
#include "state.h"

namespace {

constexpr const char* kKeywordFile = "KALDO.OVL";

void create_output(Translator& t, std::unique_ptr<OutStream>& stream, const Text<13>& name,
                   bool text_mode) {
  if (t.files) {  // a run in memory writes nothing
    stream = OutStream::dropping(text_mode);
    return;
  }
  std::string path = run_path(t, name.view());
  std::string why;
  stream = OutStream::create(path, text_mode, &why);
  // After a failure stream stays null, which put_line, the trailers and close_output all skip.
  if (stream) return;
  error(t, kErrCannotCreate);
  t.con.warn("kaldo: " + path + ": cannot create: " + why);
}

// The installed copy beside the program; empty when the program's folder
// is unknown.
std::string keyword_file_beside_program() {
  std::string exe_dir = executable_dir();
  if (exe_dir.empty()) return {};
  // From /usr/bin/ this gives /usr/share/kaldo/KALDO.OVL; the .. is resolved in the text alone,
  // without following links.
  std::filesystem::path beside = std::filesystem::path(exe_dir) / "../share/kaldo" / kKeywordFile;
  return beside.lexically_normal().string();
}

// Whether the keyword file at place is there; place is added to looked_at.
bool keyword_file_at(const std::string& place, std::string& looked_at) {
  if (dos_path_exists(place)) return true;
  looked_at += (looked_at.empty() ? "" : ", ") + place;
  return false;
}

}  // namespace

std::string run_path(const Translator& t, std::string_view name) {
  // No separator is added, so source_dir has to end in one unless it is empty.
  std::string path = t.source_dir;
  path.append(name);
  return path;
}

std::unique_ptr<InStream> open_input(Translator& t, std::string_view name) {
  std::string path = run_path(t, name);
  std::string why;
  auto stream = t.files ? t.files->open(path, &why) : InStream::open(path, &why);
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
  // Emptied before error runs: when the listing itself failed, t.lst_fp is already null during the
  // report.
  stream.reset();
  if (!closed) error(t, kErrWriteFailed, run_path(t, name.view()) + ": " + why);
}

void close_outputs(Translator& t) {
  close_output(t, t.obj_fp, t.file_obj);
  close_output(t, t.obj_fp2, t.file_obj2);
  close_output(t, t.sym_fp, t.file_sym);
  close_output(t, t.lst_fp, t.file_lst);
}

// Closing leaves the names on the interrupt's list, so until this call a caught signal still
// removes even finished files.
void keep_run_outputs(const Translator& t) {
  if (!t.files) keep_outputs();
}

std::string find_keyword_file(Translator& t, std::string_view program) {
  const char* named = std::getenv("KALDO_OVL");
  // An empty KALDO_OVL counts as not set.
  if (named && *named) return named;  // explicit: used even when it is missing
  // The installed places are worked out only when the earlier ones fail.
  std::string looked_at;
  std::string place = run_path(t, kKeywordFile);
  // The file found may differ in letter case, yet place is returned as spelled here;
  // InStream::open searches the folder again.
  if (keyword_file_at(place, looked_at)) return place;
  place = keyword_file_beside_program();
  if (!place.empty() && keyword_file_at(place, looked_at)) return place;
  place = std::string(KALDO_DATADIR) + "/kaldo/" + kKeywordFile;
  if (keyword_file_at(place, looked_at)) return place;
  t.con.warn(std::string(program) + ": no keyword file " + std::string(kKeywordFile) +
             " (KALDO_OVL is not set); looked at " + looked_at);
  return {};
}
