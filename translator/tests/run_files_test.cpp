// The files of a run: a source in another folder, the keyword file look-up,
// outputs replaced and every write checked, and the one time of a run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "case_names.h"
#include "diagnostics.h"
#include "expected_messages.h"
#include "platform/files.h"
#include "test_support.h"
#include "unprivileged_run.h"

namespace {

using kaldo_test::FakeConsole;
using kaldo_test::read_file;
using kaldo_test::entries;
using kaldo_test::RunResult;
using kaldo_test::ScopedCwd;
using kaldo_test::TempDir;
using kaldo_test::write_file;
namespace fs = std::filesystem;

// A program that uses an included file, a keyword and both pages (its
// first line is passed over in pass 2).
const std::string kIncludingProgram =
    "#CODE\n#CODE\nPRINT 1\n#INCLUDE \"PART.TMC\"\n#PAGE\nPRINT 2\n#END\n";
// The #INCLUDE line of the program above pulls this in, so CLS becomes the second record of
// PROG.TMA, after that of PRINT 1.
const std::string kPart = "CLS\n#ENDINCLUDE\n";
// The order matters: the first three come from a run without /l, and the loops that count to 3
// rely on that. PROG.TXT, the listing, stays last.
const char* const kOutputs[] = {"PROG.TMA", "PROG.TMX", "PROG.SYM", "PROG.TXT"};

fs::path shipped_keywords() { return fs::path(KALDO_SOURCE_DIR) / "examples" / "KALDO.OVL"; }

// Puts the program, its included file and the keyword file into folder.
void add_program(const fs::path& folder) {
  // An existing folder is accepted here, so a test may pass its temporary folder itself. The copy
  // of the keyword file below fails if its target exists, so the function is called once per
  // folder. It leaves three entries in an empty folder, which InvalidEpoch counts on.
  fs::create_directories(folder);
  write_file(folder / "PROG.TME", kIncludingProgram);
  write_file(folder / "PART.TMC", kPart);
  fs::copy_file(shipped_keywords(), folder / "KALDO.OVL");
}

// An environment variable set (or unset, for null) for the length of a test.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv, which may overwrite the memory getenv
  // points to. The tzset at the end makes the C library take up a changed TZ, since the runs
  // happen in this same process.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
    ::tzset();
  }
  // Locals are destroyed in reverse order, so several of these in one test put their variables
  // back correctly, even two for the same name.
  ~ScopedEnv() {
    if (saved_)
      ::setenv(name_.c_str(), saved_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
    ::tzset();
  }

 private:
  std::string name_;
  // Empty optional means that the variable did not exist and is to be unset again; that differs
  // from a variable holding an empty text.
  std::optional<std::string> saved_;
};

// Global because the clock is passed as a plain function. Tests that look at the count set it to 0
// first, as earlier tests in the process have raised it.
int clock_reads = 0;
std::time_t fixed_clock_counting_reads() {
  ++clock_reads;
  return 826016861;  // Tue Mar 05 09:07:41 1996 UTC
}

// A whole run in-process in cwd, with the fixed clock.
RunResult run_in(const fs::path& cwd, const std::vector<std::string>& args) {
  // The run shares this process, so ScopedEnv reaches it and clock_reads can be checked
  // afterwards.
  return kaldo_test::run_kaldo_in(cwd, args, fixed_clock_counting_reads);
}

// ---- A source in another folder ----------------------------------------

TEST(SourceFolder, RelativeAndAbsolutePathsWorkAsARunInsideTheFolder) {
  ScopedEnv utc("TZ", "UTC");
  TempDir inside, relative, absolute;
  // The list holds pointers so that the loop works on the three folders themselves; an initializer
  // list of objects would copy them.
  for (const TempDir* d : {&inside, &relative, &absolute}) add_program(d->path / "src");
  RunResult there = run_in(inside.path / "src", {"prog", "/l"});
  RunResult rel = run_in(relative.path, {"src/prog", "/l"});
  // The run starts in the root folder, so a path mistakenly taken relative to the current folder
  // would find neither the source nor its included file.
  RunResult abs = run_in(fs::path("/"), {(absolute.path / "src" / "prog").string(), "/l"});
  ASSERT_EQ(there.code, 0) << there.screen << there.errors;
  for (const RunResult* r : {&rel, &abs}) {
    EXPECT_EQ(r->code, 0) << r->screen << r->errors;
    // The screen text must not depend on how the source was named, so the folder part may not show
    // up in it.
    EXPECT_EQ(r->screen, there.screen);
    EXPECT_EQ(r->errors, "");
  }
  for (const char* name : kOutputs) {
    std::string expected = read_file(inside.path / "src" / name);
    // Without this check three runs that all left an output empty would compare as equal.
    EXPECT_FALSE(expected.empty()) << name;
    EXPECT_EQ(read_file(relative.path / "src" / name), expected) << name;
    EXPECT_EQ(read_file(absolute.path / "src" / name), expected) << name;
  }
  EXPECT_EQ(entries(relative.path), 1u);  // nothing beside the folder
}

// The folder names hold dots and up to 29 characters, and pass. The second run fails on the nine
// letters of ABCDEFGHI alone, although its folder part has 18.
TEST(SourceFolder, NameLimitsApplyToTheLastPartOnly) {
  TempDir dir;
  add_program(dir.path / "a.folder.with.dots" / "and_a_name_longer_than_twelve");
  RunResult r = run_in(dir.path, {"a.folder.with.dots/and_a_name_longer_than_twelve/prog.tme"});
  EXPECT_EQ(r.code, 0) << r.screen << r.errors;
  EXPECT_TRUE(fs::exists(dir.path / "a.folder.with.dots/and_a_name_longer_than_twelve/PROG.TMA"));

  RunResult too_long = run_in(dir.path, {"a.folder.with.dots/ABCDEFGHI"});
  EXPECT_EQ(too_long.code, 1);
  EXPECT_NE(too_long.screen.find("troppo lungo"), std::string::npos);
}

TEST(SourceFolder, MissingSourceIsNamedOnStandardError) {
  TempDir dir;
  fs::create_directories(dir.path / "sub");
  RunResult r = run_in(dir.path, {"sub/missing"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.screen.find(kaldo_test::message(2) + "\n\n"), std::string::npos);
  // The last part is put in upper case and given its extension, while the folder sub keeps its
  // spelling: on a case-sensitive file system changing it would name another folder.
  EXPECT_EQ(r.errors, "kaldo: sub/MISSING.TME: cannot open: No such file or directory\n");
  // No output may be created before the source has been opened.
  EXPECT_EQ(entries(dir.path / "sub"), 0u);
}

// ---- The keyword file --------------------------------------------------

// A keyword file without keywords: PRINT and CLS are then undeclared.
const char* const kNoKeywords = "; nothing\n";

struct KeywordFileCase {
  const char* name;
  bool cwd_file, source_folder_file, env_file;
  const char* env;  // KALDO_OVL: "" unset, "found" the file elsewhere, "missing"
  // Compared with the total in the closing message; 0 also means exit code 0, anything else exit
  // code 1.
  int errors;       // after the run
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const KeywordFileCase& c, std::ostream* os) { *os << c.name; }

class KeywordFilePlaces : public ::testing::TestWithParam<KeywordFileCase> {};

// The places hold different tables, so the error total tells which file was read: the shipped
// table gives 0, the one without keywords 3 undeclared names, and a missing file 1 + 3 = 4.
TEST_P(KeywordFilePlaces, FindsTheFileTheUserMeans) {
  const KeywordFileCase& c = GetParam();
  TempDir dir;
  add_program(dir.path / "src");
  // add_program has just put a copy there; it goes so that each case alone decides whether the
  // source folder has one.
  fs::remove(dir.path / "src" / "KALDO.OVL");
  if (c.cwd_file) write_file(dir.path / "KALDO.OVL", kNoKeywords);
  if (c.source_folder_file) fs::copy_file(shipped_keywords(), dir.path / "src" / "KALDO.OVL");
  fs::create_directories(dir.path / "words");
  write_file(dir.path / "words" / "EMPTY.OVL", kNoKeywords);
  fs::copy_file(shipped_keywords(), dir.path / "words" / "TABLE.OVL");
  std::string env = std::string(c.env) == "found"     ? (dir.path / "words" / "TABLE.OVL").string()
                    : std::string(c.env) == "missing" ? (dir.path / "words" / "NONE.OVL").string()
                                                      : "";
  // An empty text stands for "not set", so it is turned into null and the variable is removed
  // rather than set to nothing.
  ScopedEnv kaldo_ovl("KALDO_OVL", env.empty() ? nullptr : env.c_str());
  RunResult r = run_in(dir.path, {"src/PROG"});
  EXPECT_EQ(r.code, c.errors == 0 ? 0 : 1) << r.screen << r.errors;
  // The line end after the number keeps a total of 4 from matching 40.
  EXPECT_NE(r.screen.find("errori totali " + std::to_string(c.errors) + "\n"), std::string::npos)
      << r.screen;
  if (std::string(c.env) == "missing") {
    EXPECT_EQ(r.errors, "kaldo: " + env + ": cannot open: No such file or directory\n");
  }
}

const KeywordFilePlaces::ParamType kPlacesKeywordFilePlacesCases[] = {
    KeywordFileCase{"InTheSourceFolder", false, true, false, "", 0},
    // The current folder is not the source's: its file (a table without
    // keywords) is not looked at; the copy beside the program is used.
    KeywordFileCase{"NotInTheCurrentFolder", true, false, false, "", 0},
    KeywordFileCase{"NamedByTheEnvironment", false, false, true, "found", 0},
    KeywordFileCase{"EnvironmentWinsOverTheSourceFolder", false, true, true, "found", 0},
    // Error 7 and the three keywords undeclared; no fall-back to src/KALDO.OVL.
    KeywordFileCase{"EnvironmentNamingAMissingFileIsError7", false, true, true, "missing", 4}
};
// The case names become parts of test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Places, KeywordFilePlaces, ::testing::ValuesIn(kPlacesKeywordFilePlacesCases),
    [](const auto& info) { return std::string(info.param.name); });

// The source folder holds the full table, with which no name would be undeclared. The message
// therefore proves that the table named by the environment took its place and was not merged with
// it.
TEST(KeywordFile, EnvironmentFileReplacesTheSourceFolderOne) {
  TempDir dir;
  add_program(dir.path);
  write_file(dir.path / "EMPTY.OVL", kNoKeywords);
  ScopedEnv kaldo_ovl("KALDO_OVL", (dir.path / "EMPTY.OVL").c_str());
  RunResult r = run_in(dir.path, {"PROG"});
  EXPECT_NE(r.screen.find("identificatore non dichiarato"), std::string::npos);
}

TEST(KeywordFile, NoneFoundNamesEveryPlaceLookedAt) {
  std::string installed = std::string(KALDO_DATADIR) + "/kaldo/KALDO.OVL";
  // With an installed table the look-up would succeed at its last place, and the failure tested
  // here could not occur.
  if (fs::exists(installed)) GTEST_SKIP() << installed << " is installed on this machine";
  // A copy of the program in a folder of its own: the build tree has a
  // share/kaldo beside build/bin.
  TempDir program;
  fs::create_directories(program.path / "bin");
  fs::copy_file(KALDO_BIN, program.path / "bin" / "kaldo");
  TempDir dir;
  add_program(dir.path / "src");
  fs::remove(dir.path / "src" / "KALDO.OVL");
  // This needs a real process, since one of the places depends on where the program file lies.
  // Input from /dev/null ends at once, so the run cannot hang waiting for a key, and the quotes
  // keep paths with spaces whole.
  const std::string cmd = "cd '" + dir.path.string() + "' && env -u KALDO_OVL '" +
                          (program.path / "bin" / "kaldo").string() +
                          "' src/PROG </dev/null >screen.out 2>errors.out";
  const int status = std::system(cmd.c_str());
  // system returns a wait status, not the exit code. A run killed by a signal gives -1 here and
  // fails the comparison.
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  const std::string screen = dir.read("screen.out");
  // rfind with start 0 can match at the very beginning or not at all, so this demands that the
  // message comes first after the header.
  EXPECT_EQ(kaldo_test::after_header(screen).rfind("nel file delle parole chiave\n\n", 0), 0u) << screen;
  std::string beside = (program.path / "share/kaldo/KALDO.OVL").string();
  // The list follows the order of the look-up: the source's folder, share/kaldo beside the
  // program's bin folder, then the installed data folder.
  EXPECT_EQ(dir.read("errors.out"), "kaldo: no keyword file KALDO.OVL (KALDO_OVL is not set); looked at "
                                    "src/KALDO.OVL, " + beside + ", " + installed + "\n");
}

// ---- Outputs -----------------------------------------------------------

TEST(Outputs, AnExistingOutputIsReplacedNotWrittenThrough) {
  TempDir dir;
  add_program(dir.path);
  write_file(dir.path / "KEEP", "other data");
  // Both links lead to KEEP. Opening either output for writing without removing the name first
  // would overwrite KEEP's data.
  fs::create_hard_link(dir.path / "KEEP", dir.path / "PROG.TMA");
  fs::create_symlink(dir.path / "KEEP", dir.path / "PROG.SYM");
  RunResult r = run_in(dir.path, {"PROG"});
  EXPECT_EQ(r.code, 0) << r.screen << r.errors;
  EXPECT_EQ(read_file(dir.path / "KEEP"), "other data");
  EXPECT_FALSE(fs::is_symlink(dir.path / "PROG.SYM"));
  // The record of PRINT 1 has 4 bytes of frame and 2 of tokens, that of CLS 4 and 1, and the
  // trailer 390: 401 bytes in all.
  EXPECT_EQ(read_file(dir.path / "PROG.TMA").size(), 6u + 5u + 390u);
}

TEST(Outputs, AnOutputThatCannotBeCreatedIsError3WithItsReason) {
  TempDir dir;
  add_program(dir.path);
  // A folder in the way cannot be opened for writing even by root, so this case works in-process
  // under any user.
  fs::create_directory(dir.path / "PROG.TMX");
  RunResult r = run_in(dir.path, {"PROG"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(kaldo_test::after_header(r.screen).rfind("impossibile creare file di uscita\n\n", 0), 0u)
      << r.screen;
  EXPECT_EQ(r.errors, "kaldo: PROG.TMX: cannot create: Is a directory\n");
}

// Root may write any file: these run kaldo as a user whom file modes bind.
TEST(Outputs, AnExistingOutputTheUserMayNotWriteIsError3AndStaysAsItIs) {
  TempDir dir;
  add_program(dir.path);
  write_file(dir.path / "PROG.TMA", "an older program");
  ::chmod((dir.path / "PROG.TMA").c_str(), 0444);
  kaldo_test::ProgramRun r = kaldo_test::run_bound_by_file_modes(dir.path, KALDO_BIN, {"PROG"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(kaldo_test::after_header(r.out).rfind("impossibile creare file di uscita\n\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "kaldo: PROG.TMA: cannot create: Permission denied\n");
  // Removing a file depends on the mode of its folder, not on its own, so mode 0444 alone would
  // not stop a replacement. Content and mode together show that the file was neither rewritten nor
  // exchanged.
  EXPECT_EQ(read_file(dir.path / "PROG.TMA"), "an older program");
  struct stat st;
  ASSERT_EQ(::stat((dir.path / "PROG.TMA").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_FALSE(read_file(dir.path / "PROG.TMX").empty());  // the others are written
  EXPECT_FALSE(read_file(dir.path / "PROG.SYM").empty());
}

// A folder that lets no file go (nor a new one in): each existing output
// that may be written is emptied and written again where it is.
TEST(Outputs, InAFolderThatRefusesRemovalAWritableOutputIsRewrittenInPlace) {
  // The second run is a process of its own, without the fixed clock. Taking the time from the
  // environment gives both runs the same trailers, so their files can be compared byte for byte.
  ScopedEnv epoch("SOURCE_DATE_EPOCH", "826016861");
  TempDir dir, plain;
  add_program(plain.path);
  ASSERT_EQ(run_in(plain.path, {"PROG"}).code, 0);
  const fs::path folder = dir.path / "kept";
  add_program(folder);
  ino_t inode[3];
  for (int i = 0; i < 3; ++i) {
    fs::path file = folder / kOutputs[i];
    // Had the old content not been cut off, x's would remain after the new end and the comparison
    // below would fail.
    write_file(file, std::string(5000, 'x'));  // longer than the new file
    ::chmod(file.c_str(), 0666);
    struct stat st;
    ::stat(file.c_str(), &st);
    // A file removed and created anew would be a different one; the same inode number after the
    // run shows that it was rewritten in place.
    inode[i] = st.st_ino;
  }
  ::chmod(folder.c_str(), 0555);
  // The folder loses its write permission just before this run and gets it back right after, ahead
  // of the checks, so that its files can be removed again whatever the outcome.
  kaldo_test::ProgramRun r = kaldo_test::run_bound_by_file_modes(dir.path, KALDO_BIN, {"kept/PROG"});
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (int i = 0; i < 3; ++i) {
    fs::path file = folder / kOutputs[i];
    EXPECT_EQ(read_file(file), read_file(plain.path / kOutputs[i])) << kOutputs[i];
    struct stat st;
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_ino, inode[i]) << kOutputs[i];
  }
}

// Block writes of which the n-th fails with ENOSPC.
int failing_write = 0;
// Set to 0 before each run that uses the failing writer, as the numbering of the writes starts
// over with each run.
int block_writes = 0;
ssize_t full_disk_write(int fd, const void* bytes, std::size_t n) {
  // Counting comes first, so the first write is number 1 and a failing_write of 0 fails none. With
  // 2, PROG.TMA is written, PROG.TMX fails, and the later files go through again, which keeps the
  // error total at 1.
  if (++block_writes == failing_write) {
    // The reason in the expected message, "No space left on device", is the system's text for this
    // value.
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, bytes, n);
}

struct WriteFailureCase {
  const char* name;
  // The number picks a file because each output of this small program goes out in a single write.
  // A longer program could need several and shift the numbers.
  int failing_write;    // the outputs are written in this order: .TMA, .TMX, .SYM, .TXT
  const char* file;
  bool in_listing;      // the listing, still open, shows the error too
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class FailedWrite : public ::testing::TestWithParam<WriteFailureCase> {
 protected:
  // The write function is shared by the whole process. Resetting it here as well covers a test
  // body left early by an exception, after which later tests would still write through the failing
  // function.
  void TearDown() override { set_output_write_function(nullptr); }
};

TEST_P(FailedWrite, IsANumberedErrorNamingTheFileAndTheReason) {
  const WriteFailureCase& c = GetParam();
  TempDir dir;
  add_program(dir.path);
  block_writes = 0;
  failing_write = c.failing_write;
  set_output_write_function(full_disk_write);
  RunResult r = run_in(dir.path, {"PROG", "/l"});
  set_output_write_function(nullptr);
  std::string message = kaldo_test::message(40) + ": " + c.file + ": No space left on device\n\n";
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.keys, 1);
  // The error must stand between the end of pass 2 and the closing total, which has to include it.
  EXPECT_NE(r.screen.find("Passata #2 completata\n" + message +
                          "\nProcesso terminato - errori totali 1\n"),
            std::string::npos)
      << r.screen;
  std::string listing = read_file(dir.path / "PROG.TXT");
  // When the listing's own write is the one that fails, its file can no longer take the message,
  // so the text must then be absent.
  EXPECT_EQ(listing.find("\r\nErrore: " + kaldo_test::message(40)) != std::string::npos, c.in_listing)
      << listing;
}

const FailedWrite::ParamType kEachOutputFailedWriteCases[] = {
    WriteFailureCase{"FirstProgramFile", 1, "PROG.TMA", true},
    WriteFailureCase{"SecondProgramFile", 2, "PROG.TMX", true},
    WriteFailureCase{"SymbolReport", 3, "PROG.SYM", true},
    WriteFailureCase{"Listing", 4, "PROG.TXT", false}
};
INSTANTIATE_TEST_SUITE_P(
    EachOutput, FailedWrite, ::testing::ValuesIn(kEachOutputFailedWriteCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Outputs, AFatalErrorKeepsWhatWasWrittenSoFar) {
  TempDir dir;
  add_program(dir.path);
  // K is declared after the IF: false in pass 1, true in pass 2, where the
  // missing file then ends the run.
  write_file(dir.path / "PROG.TME",
             "#CODE\n#CODE\nPRINT 1\n#IF K\n#INCLUDE \"NONE.TMC\"\n#ENDIF\n"
             "#DECLCONST\nK = _1\n#END\n#END\n");
  RunResult r = run_in(dir.path, {"PROG", "/l"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.keys, 1);
  // Reaching the end of pass 1 shows that the missing file was skipped there and stopped the run
  // in pass 2, when records were already being written.
  EXPECT_NE(r.screen.find("Passata #1 completata\n"), std::string::npos) << r.screen;
  EXPECT_EQ(read_file(dir.path / "PROG.TMA").size(), 6u);  // one record, no trailer
  EXPECT_NE(read_file(dir.path / "PROG.TXT").find("file da includere non trovato"), std::string::npos);
}

// ---- The time of the run -----------------------------------------------

// The time text of each trailer block of a program file.
std::vector<std::string> trailer_times(const std::string& file) {
  std::vector<std::string> times;
  // The last 390 bytes are three blocks of 130. In each, the text follows one byte 01 and ten FF,
  // hence offset 11, and has 24 characters. In a file of 401 bytes the blocks start at 11, 141 and
  // 271. For a file under 390 bytes the unsigned subtraction wraps to a huge number, the loop does
  // not run and the result is empty.
  for (std::size_t at = file.size() - 390; at < file.size(); at += 130) times.push_back(file.substr(at + 11, 24));
  return times;
}

TEST(RunTime, OneReadingForBothTrailersAndStamp) {
  ScopedEnv utc("TZ", "UTC");
  // A value inherited from the build environment would replace the clock, and the count below
  // would be 0.
  ScopedEnv epoch("SOURCE_DATE_EPOCH", nullptr);
  TempDir dir;
  add_program(dir.path);
  write_file(dir.path / "PROG.TME",
             "#DECLCONST\nWHEN$ \"STAMP\"\n#END\n#CODE\nPRINT WHEN\n#PAGE\nPRINT WHEN\n#END\n");
  clock_reads = 0;
  RunResult r = run_in(dir.path, {"PROG"});
  EXPECT_EQ(r.code, 0) << r.screen;
  // Two readings could fall on different seconds and leave the trailers and the stamp disagreeing.
  EXPECT_EQ(clock_reads, 1);
  const std::string when = "Tue Mar 05 09:07:41 1996";
  for (const char* name : {"PROG.TMA", "PROG.TMX"}) {
    std::string file = read_file(dir.path / name);
    // The quotes tell the stamp in the PRINT record from the trailer's time text, which has none.
    EXPECT_NE(file.find("\"" + when + "\""), std::string::npos) << name;
    EXPECT_EQ(trailer_times(file), std::vector<std::string>(3, when)) << name;
  }
}

TEST(RunTime, SourceDateEpochGivesTheTimeInUtcWhateverTheZone) {
  // Tokyo is nine hours ahead, so local time would read Mon Jun 10 08:05:02; weekday, day and hour
  // would all give a mix-up away.
  ScopedEnv tokyo("TZ", "Asia/Tokyo");
  ScopedEnv epoch("SOURCE_DATE_EPOCH", "1717974302");  // Sun Jun 09 23:05:02 2024 UTC
  TempDir dir;
  add_program(dir.path);
  write_file(dir.path / "PROG.TME", "#DECLCONST\nWHEN$ \"STAMP\"\n#END\n#CODE\nPRINT WHEN\n#END\n");
  clock_reads = 0;
  RunResult r = run_in(dir.path, {"PROG"});
  EXPECT_EQ(r.code, 0) << r.screen;
  // The clock must not even be read when the environment gives the time.
  EXPECT_EQ(clock_reads, 0);
  std::string file = read_file(dir.path / "PROG.TMA");
  EXPECT_NE(file.find("\"Sun Jun 09 23:05:02 2024\""), std::string::npos);
  EXPECT_EQ(trailer_times(file), std::vector<std::string>(3, "Sun Jun 09 23:05:02 2024"));
  EXPECT_NE(r.screen.find("WHEN  \"Sun Jun 09 23:05:02 2024\"\n"), std::string::npos);
}

TEST(RunTime, EmptySourceDateEpochCountsAsUnset) {
  ScopedEnv utc("TZ", "UTC");
  ScopedEnv epoch("SOURCE_DATE_EPOCH", "");
  TempDir dir;
  add_program(dir.path);
  RunResult r = run_in(dir.path, {"PROG"});
  EXPECT_EQ(r.code, 0);
  // This is the fixed clock's time; a variable taken as second 0 would give 1 January 1970.
  EXPECT_EQ(trailer_times(read_file(dir.path / "PROG.TMA"))[0], "Tue Mar 05 09:07:41 1996");
}

class InvalidEpoch : public ::testing::TestWithParam<const char*> {};

TEST_P(InvalidEpoch, IsRefusedBeforeAnyFileIsCreated) {
  ScopedEnv epoch("SOURCE_DATE_EPOCH", GetParam());
  TempDir dir;
  add_program(dir.path);
  RunResult r = run_in(dir.path, {"PROG", "/l"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.keys, 0);
  EXPECT_EQ(r.errors, std::string("kaldo: SOURCE_DATE_EPOCH=\"") + GetParam() +
                          "\" is not a whole number of seconds since 1970-01-01 00:00:00 UTC"
                          " (at most 253402300799)\n");
  // The listing was asked for with /l, so its absence too shows that the value is checked before
  // any output is opened.
  EXPECT_EQ(entries(dir.path), 3u);  // PROG.TME, PART.TMC, KALDO.OVL
}

// The C number functions would let several of these pass: they skip a leading blank, accept a sign
// and stop quietly at the first odd character, as in 12abc. 253402300800 is one second past the
// end of the year 9999, where the year would need a fifth digit and the time text outgrow its 24
// characters. The last value does not fit in 64 bits.
const InvalidEpoch::ParamType kValuesInvalidEpochCases[] = {
    "yesterday", "-1", "+5", " 5", "1.5", "12abc",
                         "253402300800", "99999999999999999999"
};
// Values such as -1 or 1.5 hold characters that test names may not contain, so they cannot serve
// as names unchanged.
INSTANTIATE_TEST_SUITE_P(Values, InvalidEpoch, ::testing::ValuesIn(kValuesInvalidEpochCases),
                         [](const auto& info) { return kaldo_test::spelled(info.param); });

}  // namespace
