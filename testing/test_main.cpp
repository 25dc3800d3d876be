// The main of every GoogleTest program: the file-size cap is set before any
// test runs, so it binds the test's own translations and every program the
// test starts.
#include <gtest/gtest.h>

#include "test_files.h"

int main(int argc, char** argv) {
  tremic_test::cap_file_size();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
