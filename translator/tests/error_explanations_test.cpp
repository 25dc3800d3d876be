// The English explanations: one for every number, and kaldo(1)'s table of
// errors in their words.
#include "error_explanations.h"

#include <gtest/gtest.h>

#include <string>

#include "error_messages.h"
#include "test_support.h"

namespace {

TEST(ErrorExplanations, EveryNumberHasOneAndNoneLiesOutside) {
  EXPECT_EQ(error_explanation(0), nullptr);
  EXPECT_EQ(error_explanation(kLastErrorNumber + 1), nullptr);
  EXPECT_EQ(error_explanation(-1), nullptr);
  for (int n = 1; n <= kLastErrorNumber; ++n) {
    const ErrorExplanation* e = error_explanation(n);
    ASSERT_NE(e, nullptr) << n;
    EXPECT_EQ(e->number, n);
    EXPECT_NE(std::string(e->meaning), "") << n;
    EXPECT_NE(std::string(e->mending), "") << n;
    EXPECT_EQ(e->example[0] == nullptr, e->example[1] == nullptr) << n;
  }
  // The numbers past the last message have none either.
  EXPECT_STREQ(error_message(kLastErrorNumber + 1), error_message(0));
  EXPECT_STRNE(error_message(kLastErrorNumber), error_message(0));
}

// kaldo(1) lists every number with its Italian text and English meaning,
// as rows "N<TAB>T{ ITALIAN T}<TAB>T{ MEANING T}" of its table.
TEST(ErrorExplanations, TheManualListsEveryNumberInTheirWords) {
  std::string page = kaldo_test::read_file(std::string(KALDO_SOURCE_DIR) + "/../doc/man/kaldo.1");
  ASSERT_FALSE(page.empty());
  for (int n = 1; n <= kLastErrorNumber; ++n) {
    const ErrorExplanation* e = error_explanation(n);
    bool has_message = std::string(error_message(n)) != error_message(0);
    std::string row = "\n" + std::to_string(n) + "\tT{\n" +
                      (has_message ? error_message(n) : "(no message)") + "\nT}\tT{\n" + e->meaning +
                      (n == 10 ? "; never raised" : "") + "\nT}\n";
    EXPECT_NE(page.find(row), std::string::npos) << row;
  }
  EXPECT_NE(page.find(std::string("\n\\-\tT{\n") + kIrregularEndText + "\nT}\t"), std::string::npos);
}

// The section of a manual page from its .SH heading to the next one.
std::string section(const std::string& page, const std::string& name) {
  std::size_t start = page.find("\n.SH " + name + "\n");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("\n.SH ", start + 1) - start);
}

TEST(ErrorExplanations, TheManualsSynopsisAndOptionsNameDiagnosticsAndExplain) {
  std::string page = kaldo_test::read_file(std::string(KALDO_SOURCE_DIR) + "/../doc/man/kaldo.1");
  for (const char* name : {"SYNOPSIS", "OPTIONS"}) {
    std::string text = section(page, name);
    EXPECT_NE(text.find("\\-\\-diagnostics=gnu"), std::string::npos) << name;
    EXPECT_NE(text.find("\\-\\-explain"), std::string::npos) << name;
  }
}

}  // namespace
