// Source bytes echoed to the screen: escaped on a terminal, as they are
// on a pipe, in a file and in the listing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "driver.h"
#include "lexer.h"
#include "platform/terminal_text.h"
#include "test_support.h"

namespace {

using kaldo_test::FakeConsole;
using kaldo_test::TempDir;

std::string for_terminal(std::string_view bytes) {
  std::string out;
  append_for_terminal(out, bytes);
  return out;
}

// ---- the rule, byte by byte ----

TEST(TerminalText, ControlBytesAndDelAreEscapedTheRestKept) {
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    bool control = b < 0x20 || b == 0x7F;
    bool kept = !control || b == '\t' || b == '\n';
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
    EXPECT_EQ(for_terminal(byte), kept ? byte : std::string(escaped)) << b;
  }
  EXPECT_EQ(for_terminal(std::string("a\0b\x1B[2J\r\n", 9)), "a\\x00b\\x1B[2J\\x0D\n");
  std::string appended = "-> ";
  append_for_terminal(appended, "\x1B");
  EXPECT_EQ(appended, "-> \\x1B");
}

// ---- in-process, through the console ----

// A line holding ESC sequences, BEL, DEL, a lone CR and a high byte; its
// string constant holds ESC too, and so does the included file's name.
const std::string kHostileLine = "PRINT \"\x1B[31m\" ZZ \x1B[2J\x07\x7F\r\x9B\n";
const std::string kShownLine = "PRINT \"\\x1B[31m\" ZZ \\x1B[2J\\x07\\x7F\\x0D\x9B\n";

struct EchoScene {
  TempDir dir;
  FakeConsole screen;
  Translator t{screen};
  explicit EchoScene(bool terminal) : screen(terminal) {
    t.file_included = "IN\x1B[0m.TMC";
    t.list = 1;
    t.lst_fp = OutStream::create((dir.path / "PROG.TXT").string(), true);
    t.inp_fp = InStream::from_bytes(kHostileLine);
    get_line(t);
    t.source_line = 4;
    t.line_c = 30;
    for (int i = 0; i < 3; ++i) nxt_tok(t);  // PRINT, the string, ZZ
  }
  std::string listing() {
    t.lst_fp.reset();
    return dir.read("PROG.TXT");
  }
};

std::string rest_after_zz(const std::string& line) { return line.substr(line.find("ZZ") + 2); }

TEST(EchoedSource, OnATerminalItsControlBytesAreEscaped) {
  EchoScene s(true);
  error(s.t, kErrUndeclared);
  error(s.t, kErrWriteFailed, "OUT\x1B.TMA: No space left on device");
  EXPECT_EQ(s.screen.out, "\nIN\\x1B[0m.TMC 4: " + kShownLine + "-> ZZ " + rest_after_zz(kShownLine) +
                              "Errore: identificatore non dichiarato\n\n"
                              "errore di scrittura del file di uscita: OUT\\x1B.TMA: No space left on device\n\n");
  // The listing keeps the bytes.
  std::string listing = s.listing();
  EXPECT_NE(listing.find("\r\nlinea 30: " + kHostileLine.substr(0, kHostileLine.size() - 1) + "\r\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("OUT\x1B.TMA: No space left on device"), std::string::npos) << listing;
}

TEST(EchoedSource, OffATerminalTheBytesAreKept) {
  EchoScene s(false);
  error(s.t, kErrUndeclared);
  error(s.t, kErrWriteFailed, "OUT\x1B.TMA: No space left on device");
  EXPECT_EQ(s.screen.out, "\nIN\x1B[0m.TMC 4: " + kHostileLine + "-> ZZ " + rest_after_zz(kHostileLine) +
                              "Errore: identificatore non dichiarato\n\n"
                              "errore di scrittura del file di uscita: OUT\x1B.TMA: No space left on device\n\n");
}

TEST(EchoedSource, SourceNameTooLongIsEscapedOnATerminal) {
  TempDir dir;
  kaldo_test::ScopedCwd cwd(dir.path);
  for (bool terminal : {false, true}) {
    FakeConsole screen(terminal);
    auto t = std::make_unique<Translator>(screen);
    const char* argv[] = {"kaldo", "\x1B[2JLONGNAME1"};
    EXPECT_EQ(kaldo_run(*t, 2, argv), 1);
    std::string shown = terminal ? "\\x1B[2JLONGNAME1" : "\x1B[2JLONGNAME1";
    EXPECT_NE(screen.out.find("(max 8 caratteri e estensione): " + shown + "\n"), std::string::npos) << screen.out;
  }
}

// ---- the program, its standard output and error on a pty or a pipe ----

struct Streams {
  std::string out, err;
  int code = -1;
};

// An end of kaldo's stream (a pty in raw mode, so that bytes pass
// unchanged, or a pipe) and the end the test reads.
struct Channel {
  int read_end = -1, write_end = -1;
  explicit Channel(bool pty) {
    if (!pty) {
      int fds[2];
      EXPECT_EQ(::pipe(fds), 0);
      read_end = fds[0], write_end = fds[1];
      return;
    }
    EXPECT_EQ(::openpty(&read_end, &write_end, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(write_end, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(write_end, TCSANOW, &raw);
  }
};

// Runs build/bin/kaldo in dir, standard input /dev/null; gives up after 20 s.
Streams run_on(const TempDir& dir, const std::vector<std::string>& args, bool out_pty, bool err_pty) {
  Channel out(out_pty), err(err_pty);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // a session of its own: the ptys never become its terminal by accident
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out.write_end, 1);
    ::dup2(err.write_end, 2);
    if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(KALDO_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KALDO_BIN, argv.data());
    ::_exit(127);
  }
  ::close(out.write_end);
  ::close(err.write_end);
  Streams s;
  pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
  std::string* into[2] = {&s.out, &s.err};
  int open_ends = 2;
  while (open_ends > 0 && ::poll(fds, 2, 20000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
        continue;
      }
      ::close(fds[i].fd);  // the end of a pipe, or EIO on a pty whose other end is closed
      fds[i].fd = -1;
      --open_ends;
    }
  }
  if (open_ends > 0) ::kill(pid, SIGKILL);
  for (pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  s.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return s;
}

struct HostileProgram : TempDir {
  HostileProgram() {
    write("KALDO.OVL", "PRINT 1 H80\n");
    write("PROG.TME", "#CODE\n#CODE\n" + kHostileLine + "#END\n");
  }
};

const std::string kHeadingRaw = "\nPROG.TME 3: " + kHostileLine;
const std::string kHeadingShown = "\nPROG.TME 3: " + kShownLine;

TEST(EchoedSourceProcess, TerminalShowsNoControlByteOfTheSource) {
  HostileProgram dir;
  Streams s = run_on(dir, {"PROG", "/l"}, true, true);
  EXPECT_EQ(s.code, 1);
  EXPECT_NE(s.out.find(kHeadingShown + "-> ZZ " + rest_after_zz(kShownLine) + "Errore: "),
            std::string::npos)
      << s.out;
  EXPECT_EQ(s.out.find('\x1B'), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find('\x07'), std::string::npos) << s.out;
  // The listing keeps the source's bytes.
  EXPECT_NE(dir.read("PROG.TXT").find(kHostileLine.substr(0, kHostileLine.size() - 1) + "\r\n"), std::string::npos);
}

TEST(EchoedSourceProcess, PipeKeepsTheBytes) {
  HostileProgram dir;
  Streams s = run_on(dir, {"PROG"}, false, false);
  EXPECT_EQ(s.code, 1);
  EXPECT_NE(s.out.find(kHeadingRaw + "-> ZZ " + rest_after_zz(kHostileLine) + "Errore: "),
            std::string::npos)
      << s.out;
}

// File names typed on the command line, on standard error.
TEST(EchoedSourceProcess, NamesOnStandardErrorAreEscapedOnATerminalOnly) {
  TempDir dir;
  dir.write("KALDO.OVL", "PRINT 1 H80\n");
  const std::string expected = "kaldo: Q\x1B[2J.TME: cannot open: No such file or directory\n";
  Streams on_pty = run_on(dir, {"q\x1B[2J"}, true, true);
  EXPECT_EQ(on_pty.err, "kaldo: Q\\x1B[2J.TME: cannot open: No such file or directory\n");
  Streams on_pipe = run_on(dir, {"q\x1B[2J"}, true, false);
  EXPECT_EQ(on_pipe.err, expected);
}

}  // namespace
