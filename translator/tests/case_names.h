// Readable names for the cases of parameterised tests: a case with a `name`
// member is named and printed by it, in test lists and in failures alike.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace kaldo_test {

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

}  // namespace kaldo_test
