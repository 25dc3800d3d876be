// Writes a generated benchmark program (PROG.TME and its KALDO.OVL) into a
// folder, for the whole-process benchmark script:
//   write_bench_program FOLDER [DIVISOR]   (DIVISOR 1, 10 or 100; default 1)
// DIVISOR 0 writes the empty program instead.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gen_program.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: write_bench_program FOLDER [DIVISOR]\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  int divisor = argc == 3 ? std::atoi(argv[2]) : 1;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (divisor == 0) {
    std::ofstream(folder / "PROG.TME", std::ios::binary) << "#DECLVAR\n#END\n#CODE\n#END\n";
    std::ofstream(folder / "KALDO.OVL", std::ios::binary) << "PRINT 1 128\n";
  } else if (divisor > 0) {
    gen_program::write_to(gen_program::generate(divisor), folder);
  } else {
    std::fprintf(stderr, "write_bench_program: bad divisor %s\n", argv[2]);
    return 2;
  }
  if (!std::filesystem::exists(folder / "PROG.TME")) {
    std::fprintf(stderr, "write_bench_program: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
