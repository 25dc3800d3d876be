// Fuzz target: the keyword-file loader on arbitrary file contents, and a
// lookup of every loaded keyword.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "keywords.h"
#include "platform/console.h"
#include "state.h"
#include "test_files.h"

namespace {

// Diagnostics are dropped and there is no wait, so a run never stops for a key.
struct SilentConsole : Console {
  void write(const std::string&) override {}
  void wait_key() override {}
};

// Folder and path are made on the first call and reused, so every input overwrites the same file.
const std::string& keyword_file() {
  static const tremic_test::ProcessFolder dir("kaldo_fuzz_kw");
  static const std::string path = (dir.path() / "KALDO.OVL").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  {
    // The inner block closes the stream, so all bytes are in the file before ld_tab reads it.
    std::ofstream out(keyword_file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  SilentConsole screen;
  auto t = std::make_unique<Translator>(screen);
  ld_tab(*t, keyword_file().c_str());
  for (int i = 1; i < kKeywordTableSize && !t->rw_tab[i].id.empty(); ++i) {
    t->token = t->rw_tab[i].id;
    int found = srch_rw(*t);
    // With one keyword at entries 2 and 5, looking up entry 5 may return 2, but never a later
    // index or a miss.
    if (found < 1 || found > i) std::abort();  // the first equal keyword wins
  }
  return 0;
}
