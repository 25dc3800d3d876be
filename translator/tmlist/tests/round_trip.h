// Recovering a source with tmlist --source and translating it again: the
// program files must come back as they were, apart from the trailer's time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"
#include "tmlist_run.h"

namespace tmlist_test {

// A program file with the time text of its trailer blocks blanked out.
inline std::string without_time(std::string file) {
  std::size_t pos = 0;
  while (pos < file.size() && file[pos] != '\x01' && file[pos] != '\0') pos += static_cast<unsigned char>(file[pos]);
  for (std::size_t block = 0; block < 3; ++block) {
    std::size_t at = pos + block * 130;
    for (std::size_t i = at + 11; i < at + 35 && i < file.size(); ++i) file[i] = '#';
  }
  return file;
}

inline void copy_if_there(const kaldo_test::TempDir& from, const kaldo_test::TempDir& to, const std::string& name) {
  if (from.exists(name)) std::filesystem::copy_file(from.path / name, to.path / name);
}

// Recovers the source of the program files in `built` (with the report or
// without it), translates it again and compares the program files.
inline void expect_same_program_again(const kaldo_test::TempDir& built, const std::string& base,
                                      bool with_report, const std::string& what) {
  SCOPED_TRACE(what + (with_report ? " with the report" : " without the report"));
  kaldo_test::TempDir files;
  for (const char* ext : {".TMA", ".TMX"}) copy_if_there(built, files, base + ext);
  copy_if_there(built, files, "KALDO.OVL");
  if (with_report) copy_if_there(built, files, base + ".SYM");
  ToolRun r = run_tmlist(files, "--source " + base + " -o REC.TME");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  kaldo_test::TempDir again;
  copy_if_there(built, again, "KALDO.OVL");
  again.write(base + ".TME", files.read("REC.TME"));
  auto k = kaldo_test::run_kaldo(again, {base});
  EXPECT_EQ(k.code, 0) << k.screen << "\n" << files.read("REC.TME");
  EXPECT_EQ(without_time(again.read(base + ".TMA")), without_time(built.read(base + ".TMA")));
  EXPECT_EQ(without_time(again.read(base + ".TMX")), without_time(built.read(base + ".TMX")));
}

inline void expect_round_trip(const kaldo_test::TempDir& built, const std::string& base, const std::string& what) {
  expect_same_program_again(built, base, true, what);
  expect_same_program_again(built, base, false, what);
}

}  // namespace tmlist_test
