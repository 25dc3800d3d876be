// A fault found in one of the files tmlist reads: where and what.
#pragma once

#include <cstddef>
#include <string>

struct FileFault {
  std::size_t offset;
  std::string text;
};
