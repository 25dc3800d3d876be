// Writes generated benchmark programs into a folder:
//   write_bench_program FOLDER          the benchmark set: PROG.TME (the
//       largest program), P10.TME and P100.TME (a tenth and a hundredth of
//       it), EMPTY.TME, and the largest program's KALDO.OVL, which serves
//       them all
//   write_bench_program FOLDER DIVISOR  one program as PROG.TME with its own
//       KALDO.OVL (DIVISOR 1, 10 or 100; 0 for the empty program)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gen_program.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kEmptyProgram = "#DECLVAR\n#END\n#CODE\n#END\n";

bool put(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool write_set(const fs::path& folder) {
  gen_program::Program whole = gen_program::generate(1);
  return put(folder / "PROG.TME", whole.source) && put(folder / "KALDO.OVL", whole.keywords) &&
         put(folder / "P10.TME", gen_program::generate(10).source) &&
         put(folder / "P100.TME", gen_program::generate(100).source) &&
         put(folder / "EMPTY.TME", kEmptyProgram);
}

bool write_one(const fs::path& folder, int divisor) {
  if (divisor == 0) return put(folder / "PROG.TME", kEmptyProgram) && put(folder / "KALDO.OVL", "PRINT 1 128\n");
  gen_program::Program program = gen_program::generate(divisor);
  return put(folder / "PROG.TME", program.source) && put(folder / "KALDO.OVL", program.keywords);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: write_bench_program FOLDER [DIVISOR]\n");
    return 2;
  }
  fs::path folder = argv[1];
  int divisor = argc == 3 ? std::atoi(argv[2]) : 1;
  if (divisor < 0) {
    std::fprintf(stderr, "write_bench_program: bad divisor %s\n", argv[2]);
    return 2;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  bool ok = argc == 2 ? write_set(folder) : write_one(folder, divisor);
  if (!ok) {
    std::fprintf(stderr, "write_bench_program: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
