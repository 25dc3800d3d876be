// The edition line of a kaldo configured with SOURCE_DATE_EPOCH: this test
// program is built from platform/edition.cpp with the definition the build
// gives it then (1717974302, Sun Jun 09 23:05:02 2024 UTC).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/console.h"

namespace {

TEST(Edition, SourceDateEpochGivesTheBuildTimeInUtc) {
  ::setenv("TZ", "Asia/Tokyo", 1);  // the zone of the machine does not matter
  EXPECT_EQ(build_time_text(), "23:05:02");
  EXPECT_EQ(build_date_text(), "Jun 09 2024");
}

}  // namespace
