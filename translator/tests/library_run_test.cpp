// kaldo's translation as a library call: sources from a provider, nothing
// written, every end of a run back to the caller with the state readable.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "library_run.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;
using kaldo_test::fs::path;
using kaldo_test::TempDir;

// Sources held in memory by path; any other file is read from the disk.
struct MemorySources : SourceFiles {
  std::map<std::string, std::string> texts;
  std::vector<std::string> asked;
  std::unique_ptr<InStream> open(const std::string& p, std::string* why) override {
    asked.push_back(p);
    auto it = texts.find(p);
    if (it != texts.end()) return InStream::from_bytes(it->second);
    return SourceFiles::open(p, why);
  }
};

struct Heard : RunObserver {
  std::vector<int> errors;
  std::vector<std::string> names;
  void error(const Translator&, int16_t er_cod, std::string_view) override { errors.push_back(er_cod); }
  void declared(const Translator& t, int16_t e) override { names.emplace_back(t.us_tab[e].id.view()); }
};

std::string example(const std::string& name) {
  return kaldo_test::read_file(path(KALDO_SOURCE_DIR) / "examples" / name);
}

std::set<std::string> listing_of(const path& dir) {
  std::set<std::string> names;
  for (const auto& entry : kaldo_test::fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A folder with the keyword file only; the example's sources in memory.
struct ExampleRun {
  TempDir dir;
  MemorySources sources;
  FakeConsole screen;
  Heard heard;
  std::unique_ptr<Translator> t = std::make_unique<Translator>(screen);
  ExampleRun() {
    dir.add_keywords();
    for (const char* name : {"PUMP.TME", "PUMPDEFS.TMC", "DISPLAY.TMC"})
      sources.texts[(dir.path / name).string()] = example(name);
  }
  std::string main_path() const { return (dir.path / "PUMP.TME").string(); }
  LibraryRunEnd run() { return translate_in_memory(*t, main_path(), sources, &heard); }
};

TEST(LibraryRun, TheExampleTranslatesInMemoryAndWritesNothing) {
  ExampleRun r;
  EXPECT_EQ(r.run(), LibraryRunEnd::kComplete);
  EXPECT_EQ(r.t->err_count, 0);
  EXPECT_TRUE(r.heard.errors.empty());
  EXPECT_EQ(listing_of(r.dir.path), std::set<std::string>{"KALDO.OVL"});
  EXPECT_EQ(r.screen.keys, 0);
  // The state is there to read: the included file's constant and a Main variable.
  std::set<std::string> names(r.heard.names.begin(), r.heard.names.end());
  EXPECT_TRUE(names.count("LinkOk") && names.count("Amount") && names.count("ShowLines"));
  EXPECT_EQ(r.t->usymb_idx, static_cast<int16_t>(r.heard.names.size()));
  // DISPLAY.TMC stands after CODE: both passes read it.
  std::string display = (r.dir.path / "DISPLAY.TMC").string();
  std::vector<std::string> expected_asked = {r.main_path(), (r.dir.path / "PUMPDEFS.TMC").string(),
                                             display, display};
  EXPECT_EQ(r.sources.asked, expected_asked);
}

// The provider's text wins over the file on disk; a file it does not hold
// is read from the disk.
TEST(LibraryRun, SourcesComeFromTheProviderElseFromDisk) {
  ExampleRun r;
  r.dir.write("DISPLAY.TMC", example("DISPLAY.TMC"));
  r.sources.texts.erase((r.dir.path / "DISPLAY.TMC").string());
  std::string& defs = r.sources.texts[(r.dir.path / "PUMPDEFS.TMC").string()];
  r.dir.write("PUMPDEFS.TMC", defs);
  defs.replace(defs.find("LinkOk = _0"), 11, "LinkOk = _0 <> _1");  // unsaved, and wrong
  EXPECT_EQ(r.run(), LibraryRunEnd::kAborted);
  EXPECT_EQ(r.heard.errors, std::vector<int>{31});
}

struct EndCase {
  const char* what;
  std::string source;  // PROG.TME, in memory
  LibraryRunEnd end;
  std::vector<int> errors;
  int keys;  // key waits asked of the console
};

class RunEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnds, ComeBackToTheCaller) {
  const EndCase& c = GetParam();
  TempDir dir;
  dir.add_keywords();
  MemorySources sources;
  std::string main = (dir.path / "PROG.TME").string();
  if (!c.source.empty()) sources.texts[main] = c.source;
  FakeConsole screen;
  Heard heard;
  Translator t(screen);
  EXPECT_EQ(translate_in_memory(t, main, sources, &heard), c.end);
  EXPECT_EQ(heard.errors, c.errors);
  EXPECT_EQ(t.err_count, static_cast<int64_t>(c.errors.size()));
  EXPECT_EQ(screen.keys, c.keys);
  EXPECT_EQ(listing_of(dir.path), std::set<std::string>{"KALDO.OVL"});
}

const RunEnds::ParamType kLibraryRunRunEndsCases[] = {
    EndCase{"complete_with_an_error", "#DECLVAR\nA\n#END\n#CODE\nPRINT Nobody\n#END\n", LibraryRunEnd::kComplete, {11}, 0},
    EndCase{"error_31_ends_at_once", "#IF _1 <> _2\n#ENDIF\n#CODE\n#END\n", LibraryRunEnd::kAborted, {31}, 0},
    EndCase{"missing_include_aborts", "#INCLUDE \"NONE.TMC\"\n#CODE\n#END\n", LibraryRunEnd::kAborted,
            {28}, 1},
    EndCase{"irregular_end", "#DECLVAR\nA\n#END\n#CODE\nPRINT 1\n", LibraryRunEnd::kAborted, {}, 1},
    EndCase{"no_source", "", LibraryRunEnd::kAborted, {2}, 1}
};
INSTANTIATE_TEST_SUITE_P(
    LibraryRun, RunEnds, ::testing::ValuesIn(kLibraryRunRunEndsCases),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LibraryRun, ANameThatIsNo83NameIsRefused) {
  MemorySources sources;
  FakeConsole screen;
  Translator t(screen);
  EXPECT_EQ(translate_in_memory(t, "/tmp/toolongname.tme", sources), LibraryRunEnd::kBadName);
  EXPECT_TRUE(sources.asked.empty());
}

// A kaldo run's output on the interrupt's list stays there across an
// aborted run in memory: the interrupt still removes it.
TEST(LibraryRun, AnAbortInMemoryLeavesTheInterruptListAlone) {
  TempDir dir;
  dir.add_keywords();
  std::string output = (dir.path / "HALF.TMA").string();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    remove_outputs_on_interrupt();
    auto stream = OutStream::create(output, false);
    if (!stream) ::_exit(2);
    MemorySources sources;
    sources.texts[(dir.path / "PROG.TME").string()] = "#CODE\nPRINT 1\n";  // aborts
    FakeConsole screen;
    auto t = std::make_unique<Translator>(screen);
    translate_in_memory(*t, (dir.path / "PROG.TME").string(), sources);
    ::raise(SIGTERM);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(kaldo_test::fs::exists(output));
}

}  // namespace
