// Sequences of incremental edits made from seeded random bytes, through
// the same check as the edit-sequence fuzz target: the document's text
// follows a plain model of the edits, and the last diagnostics are those
// of the final text opened afresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "example_fixture.h"
#include "lsp_edit_sequence.h"

namespace edit_sequence_test {
namespace {

namespace fs = std::filesystem;

struct EditFolder {
  fs::path dir;
  EditFolder() {
    char tmpl[] = "/tmp/lsp_edits_XXXXXX";
    dir = ::mkdtemp(tmpl);
    fs::copy_file(fs::path(KALDO_SOURCE_DIR) / "examples" / "KALDO.OVL", dir / "KALDO.OVL");
  }
  ~EditFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

TEST(EditSequence, RandomSequencesFollowTheModelAndEndAsAFreshOpen) {
  EditFolder folder;
  std::string example = lsp_test::read_bytes(fs::path(KALDO_SOURCE_DIR) / "examples" / "PUMP.TME");
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    std::string bytes(16 + random() % 240, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::string failure = lsp_edits::check_edit_sequence(bytes, folder.dir, example);
    ASSERT_EQ(failure, "") << "seed " << seed << ", bytes " << hex(bytes);
  }
}

}  // namespace
}  // namespace edit_sequence_test
