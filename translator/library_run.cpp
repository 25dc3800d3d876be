#include "library_run.h"

#include "diagnostics.h"
#include "driver.h"
#include "keywords.h"
#include "listing.h"
#include "program_files.h"
#include "run_files.h"
#include "run_time.h"
#include "state.h"

namespace {

// The folder and the names of the run. The source keeps its own name, so
// that the provider is asked for the very file; the outputs' names are
// derived as kaldo derives them (and never created).
bool take_names(Translator& t, const std::string& path) {
  std::size_t slash = path.rfind('/');
  t.source_dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string base = name.substr(0, name.find('.'));
  if (name.empty() || name.size() > kMaxSourceName || base.size() > kMaxSourceBase) return false;
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  t.file_in.assign(name);
  t.file_obj.assign(base + ".TMA");
  t.file_obj2.assign(base + ".TMX");
  t.file_lst.assign(base + ".TXT");
  t.file_sym.assign(base + ".SYM");
  return true;
}

void run_both_passes(Translator& t) {
  t.inp_fp = open_input(t, t.file_in.view());
  if (!t.inp_fp) {
    error(t, kErrSourceNotFound);
    abort_compile(t);
  }
  create_outputs(t);
  std::string keywords = find_keyword_file(t);
  if (keywords.empty())
    error(t, kErrKeywordFile);
  else
    ld_tab(t, keywords.c_str());
  t.pass = 1;
  pass_1(t);
  t.pass = 2;
  pass_2(t);
  // The ends of the outputs, as kaldo writes them: gensym may still report.
  tail(t);
  if (t.xpage_flg == 1) tail2(t);
  gensym(t, t.usymb_idx);
  close_outputs(t);
}

}  // namespace

LibraryRunEnd translate_in_memory(Translator& t, const std::string& path, SourceFiles& files,
                                  RunObserver* observer) {
  t.files = &files;
  t.observer = observer;
  t.list = 0;
  if (!take_names(t, path)) return LibraryRunEnd::kBadName;
  run_time_text(t);
  try {
    run_both_passes(t);
  } catch (const RunEnd&) {
    return LibraryRunEnd::kAborted;
  }
  return LibraryRunEnd::kComplete;
}
