// A .TME source written back from the program files (and the symbol report
// when there is one) that kaldo translates to the same program files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "keywords.h"

struct RecoveryFiles {
  std::string tma_name, tmx_name, sym_name;  // as the messages name them
  std::string tma;                           // the bytes of the first program file
  std::optional<std::string> tmx;            // the second, when it holds bytes
  std::optional<std::string> sym;            // the symbol report, when there is one
};

struct Recovery {
  std::string source;
  // What could not be given back, one line each ("FILE: offset N: ...").
  std::vector<std::string> problems;
};

Recovery recover_source(const KeywordTable& rw, const RecoveryFiles& files);
