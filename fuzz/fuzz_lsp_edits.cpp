// Fuzz target: a document changed by a sequence of incremental edits,
// ranges past their lines and the document, CR LF, NUL and characters
// above 0x7F among them (see lsp_edit_sequence.h for the input's form).
//
// The invariants: after every notification the server's text is the one a
// plain model of the protocol's edits gives; the diagnostics it publishes
// for the last version are those of a fresh server opened with that text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lsp_edit_sequence.h"
#include "work_dir.h"

namespace {

// The folder of the documents, with the keyword file beside them.
const fuzz_files::fs::path& edit_folder() {
  static const fuzz_files::fs::path dir = [] {
    fuzz_files::fs::path d = fuzz_files::work_dir() / "edits";
    fuzz_files::fs::create_directories(d);
    fuzz_files::put(d / "KALDO.OVL", fuzz_files::shipped_keywords());
    return d;
  }();
  return dir;
}

const std::string& example() {
  static const std::string text = fuzz_files::get(PUMP_TME_PATH).value_or("");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string failure = lsp_edits::check_edit_sequence(bytes, edit_folder(), example());
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
