// Runs build/bin/tmlist in a test folder and collects what it leaves.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace tmlist_test {

struct ToolRun {
  int code = -1;
  std::string out, err;
};

// Standard output and error go to tm.out and tm.err in the folder; a tmlist
// that hangs fails the test instead of stopping it.
inline ToolRun run_tmlist(const kaldo_test::TempDir& dir, const std::string& args) {
  std::string cmd = "cd '" + dir.path.string() + "' && timeout 20 '" TMLIST_BIN "' " + args +
                    " > tm.out 2> tm.err < /dev/null";
  int status = std::system(cmd.c_str());
  ToolRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = dir.read("tm.out");
  r.err = dir.read("tm.err");
  return r;
}

}  // namespace tmlist_test
