// linktest against marbolin-sim over a pseudo-terminal: the whole screen
// dialogue byte for byte, and the frames the simulator saw.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <cstring>
#include <iostream>
#include <sstream>

#include "child_process.h"
#include "good_session.h"
#include "sequence.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::exited_with;
using test_support::exited_with_zero;
using test_support::read_file;
using test_support::clear_track;
using test_support::expected_good_session;
using test_support::good_terminal;
using test_support::scrambled;
using Clock = std::chrono::steady_clock;

const std::string fixtures = SIM_FIXTURES;

// Nine key waits in the sequence; one byte each.
const std::string nine_keys = "123456789";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The payloads of the requests the simulator accepted, in order.
std::vector<std::string> accepted_payloads(const std::string& log) {
  std::vector<std::string> payloads;
  const std::string open = " payload \"", close = "\" checksum ok";
  for (const std::string& line : lines_of(log)) {
    const std::size_t from = line.find(open);
    if (line.find(" rx ") == std::string::npos || from == std::string::npos) continue;
    if (!line.ends_with(close)) continue;
    const std::size_t start = from + open.size();
    payloads.push_back(line.substr(start, line.size() - close.size() - start));
  }
  return payloads;
}

std::size_t count_lines_with(const std::string& log, const std::string& part) {
  std::size_t count = 0;
  for (const std::string& line : lines_of(log))
    if (line.find(part) != std::string::npos) ++count;
  return count;
}

struct Session {
  std::string screen;  // linktest's standard output
  bool screen_complete = false;
  std::optional<int> linktest_status;
  std::optional<int> sim_status;
  std::string sim_log;
  std::string linktest_errors;
  double seconds = 0;
};

// 1 when the screen shows a failed step, else 0.
int exit_code_for(const std::string& screen) {
  return screen.find("Errore di funzione") != std::string::npos ? 1 : 0;
}

// Starts the simulator, runs linktest on its line with the keys on a pipe
// (none: /dev/null), and collects what both left behind.
Session run_session(std::vector<std::string> sim_args,
                    const std::optional<std::string>& keys) {
  Session session;
  const std::string sim_log = test_support::temp_path("sim.log");
  const std::string linktest_log = test_support::temp_path("linktest.err");
  sim_args.insert(sim_args.begin(), MARBOLIN_SIM_BIN);
  ChildProcess sim({sim_args, {}, std::nullopt, sim_log});
  const auto far_end = sim.read_line(5s);
  if (!far_end) {
    ADD_FAILURE() << "marbolin-sim printed no line path: " << read_file(sim_log);
    return session;
  }
  const auto started = Clock::now();
  {
    ChildProcess linktest({{LINKTEST_BIN}, {"LINKTEST_COM1=" + *far_end}, keys, linktest_log});
    session.screen = linktest.read_all(100s, session.screen_complete);
    session.linktest_status = linktest.wait(5s);
  }
  session.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // linktest has closed the line: the simulator ends by itself.
  session.sim_status = sim.wait(3s);
  session.sim_log = read_file(sim_log);
  session.linktest_errors = read_file(linktest_log);
  unlink(sim_log.c_str());
  unlink(linktest_log.c_str());
  return session;
}

void expect_clean_ends(const Session& s, int linktest_exit = 0) {
  EXPECT_TRUE(s.screen_complete) << "linktest did not end in time";
  EXPECT_TRUE(exited_with(s.linktest_status, linktest_exit)) << s.linktest_errors;
  EXPECT_TRUE(exited_with_zero(s.sim_status)) << "marbolin-sim did not end with its peer";
  EXPECT_NE(s.sim_log.find("the far end closed the line; ending"), std::string::npos);
}

std::vector<std::string> fixture_lines(const std::string& name) {
  return lines_of(read_file(fixtures + "/" + name));
}

void expect_good_session_frames(const std::string& log) {
  EXPECT_EQ(accepted_payloads(log), fixture_lines("session_ok.requests"));
  // Every frame linktest sent was sound, and every reply went out whole.
  EXPECT_EQ(count_lines_with(log, " rx "), count_lines_with(log, "checksum ok"));
  EXPECT_EQ(count_lines_with(log, " tx "), fixture_lines("session_ok.requests").size());
  // The requests "V" and "Y" byte for byte.
  EXPECT_NE(log.find(" rx 02 31 56 35 36 03  addr '1' payload \"V\" checksum ok\n"),
            std::string::npos);
  EXPECT_NE(log.find(" rx 02 31 59 3A 36 03  addr '1' payload \"Y\" checksum ok\n"),
            std::string::npos);
  // What the terminal showed.
  for (const char* shown :
       {"terminal: upper display \"* Display superiore*\"\n",
        "terminal: lower display \"*Display inferiore *\"\n",
        "terminal: upper display \"Fine  pompa 300 sec\"\n",
        "terminal: upper display \"Fine prova Marbolin!\"\n",
        "terminal: lower display \"OK                  \"\n",
        "terminal: clock set to \"0112310193\"\n"})
    EXPECT_NE(log.find(shown), std::string::npos) << shown;
}

TEST(LinktestAgainstSim, CompleteSessionAtLinePace) {
  const Session s = run_session(good_terminal(), nine_keys);
  expect_clean_ends(s);
  EXPECT_EQ(s.screen, expected_good_session());
  EXPECT_EQ(s.linktest_errors, "");
  expect_good_session_frames(s.sim_log);
  std::cout << "complete paced session: " << s.seconds << " s\n";
}

TEST(LinktestAgainstSim, CompleteSessionUnpacedWithKeysAtEndOfInput) {
  std::vector<std::string> args = good_terminal();
  args.push_back("--no-pacing");
  const Session s = run_session(args, std::nullopt);  // every key wait meets end of input
  expect_clean_ends(s);
  EXPECT_EQ(s.screen, expected_good_session());
  expect_good_session_frames(s.sim_log);
}

TEST(LinktestAgainstSim, SilentTerminal) {
  const Session s = run_session({"--silent"}, nine_keys);
  expect_clean_ends(s, 1);
  EXPECT_EQ(s.screen, read_file(fixtures + "/silent_terminal.stdout"));
  EXPECT_EQ(accepted_payloads(s.sim_log), fixture_lines("silent_terminal.requests"));
  EXPECT_EQ(count_lines_with(s.sim_log, " tx none [fault: silent]"),
            fixture_lines("silent_terminal.requests").size());
  EXPECT_EQ(count_lines_with(s.sim_log, " tx 02"), 0u);
  // 79 time-outs of 300 ms and a short wait for quiet after each. Only a
  // fault doubles that, whatever the machine's load; how close a run comes
  // to the 300 ms is measured by linktest_idle_bench (silent-session).
  EXPECT_LE(s.seconds, 2 * 79 * 0.3);
  EXPECT_EQ(s.linktest_errors, "linktest: the terminal did not acknowledge the reset\n");
  std::cout << "silent terminal session: " << s.seconds << " s\n";
  RecordProperty("silent_terminal_seconds", std::to_string(s.seconds));
}

// A reset the terminal does not acknowledge: the screen is the good
// session's, as ever; the exit code and one line on standard error say the
// reset failed.
class ResetNotAcknowledged : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ResetNotAcknowledged, ScreenUnchangedExitCode1AndOneLineOnStandardError) {
  std::vector<std::string> args = good_terminal();
  args.push_back("--no-pacing");
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  const Session s = run_session(args, nine_keys);
  // A terminal that vanishes closes the line itself.
  EXPECT_TRUE(s.screen_complete) << "linktest did not end in time";
  EXPECT_TRUE(exited_with(s.linktest_status, 1)) << s.linktest_errors;
  EXPECT_TRUE(exited_with_zero(s.sim_status));
  EXPECT_EQ(s.screen, expected_good_session());
  const std::string said = "linktest: the terminal did not acknowledge the reset";
  EXPECT_EQ(count_lines_with(s.linktest_errors, said), 1u) << s.linktest_errors;
  EXPECT_TRUE(s.linktest_errors.ends_with("\n" + said + "\n") ||
              s.linktest_errors == said + "\n")
      << s.linktest_errors;
}

const ResetNotAcknowledged::ParamType kFaultsResetNotAcknowledgedCases[] = {
    std::vector<std::string>{"--silent", "--fault-on", "T"},
    std::vector<std::string>{"--bad-checksum", "--fault-on", "T"},
    std::vector<std::string>{"--garbage", "--fault-on", "T"},
    std::vector<std::string>{"--cut-short", "--fault-on", "T"},
    std::vector<std::string>{"--vanish-on", "T"}
};
INSTANTIATE_TEST_SUITE_P(
    Faults, ResetNotAcknowledged, ::testing::ValuesIn(kFaultsResetNotAcknowledgedCases),
    [](const auto& info) {
      std::string name;
      for (const std::string& arg : info.param) {
        if (arg.starts_with("--")) name += (name.empty() ? "" : "_") + arg.substr(2);
      }
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

// Every data line on the screen (status bits, track, keys, volume) is one the
// good session shows: no step shows another request's data as its own.
void expect_no_foreign_data(const std::string& screen) {
  const std::string good = expected_good_session();
  for (const std::string& line : lines_of(screen)) {
    for (const char* data : {"Stato sistema", "Traccia", "Decodificato", "Dati letti", "Volume"}) {
      if (!line.starts_with(data)) continue;
      EXPECT_NE(good.find("\n" + line + "\n"), std::string::npos) << line;
    }
  }
}

// A reply delayed by 3 s in the middle of its frame: the replies queued
// behind it come in a burst, each one request behind.
TEST(LateReplies, ReplyDelayedMidFrameIsNotTakenForALaterRequest) {
  std::vector<std::string> args = good_terminal();
  args.insert(args.end(), {"--pause", "3000", "--fault-on", "V", "--fault-count", "1"});
  const Session s = run_session(args, nine_keys);
  expect_clean_ends(s, 1);
  EXPECT_EQ(s.screen.find("0000("), std::string::npos);
  expect_no_foreign_data(s.screen);
  // The line is back in step for the pumps.
  EXPECT_NE(s.screen.find("\nVolume erogato in centilitri:12345"), std::string::npos);
}

// Every reply 350 ms after its request, past the 300 ms first-byte wait.
TEST(LateReplies, TerminalAnsweringEveryRequestLateFailsItsSteps) {
  std::vector<std::string> args = good_terminal();
  args.insert(args.end(), {"--delay", "350"});
  const Session s = run_session(args, nine_keys);
  expect_clean_ends(s, 1);
  EXPECT_NE(s.screen.find("\nRichiesta stato del sistema *************\nErrore di funzione: -3"),
            std::string::npos);
  EXPECT_EQ(s.screen.find("Stato sistema"), std::string::npos);
  expect_no_foreign_data(s.screen);
}

TEST(LinktestCommandLine, DeviceOnTheCommandLineIsCom1) {
  std::vector<std::string> args = good_terminal();
  args.insert(args.begin(), {MARBOLIN_SIM_BIN, "--no-pacing"});
  ChildProcess sim({args, {}, std::nullopt, "/dev/null"});
  const auto far_end = sim.read_line(5s);
  ASSERT_TRUE(far_end);
  ChildProcess linktest(
      {{LINKTEST_BIN, *far_end}, {"LINKTEST_COM1=/nonexistent/tty"}, nine_keys, "/dev/null"});
  bool complete = false;
  EXPECT_EQ(linktest.read_all(30s, complete), expected_good_session());
  EXPECT_TRUE(exited_with_zero(linktest.wait(5s)));
}

struct Invocation {
  std::string stdout_text;
  std::string stderr_text;
  std::optional<int> status;
  bool trace_created = false;
};

// linktest with COM1 and the trace pointing at files that must not be touched.
Invocation invoke_linktest(std::vector<std::string> args) {
  const std::string errors = test_support::temp_path("cli.err");
  const std::string trace = test_support::temp_path("cli.trace");
  args.insert(args.begin(), LINKTEST_BIN);
  Invocation run;
  {
    ChildProcess linktest({args, {"LINKTEST_COM1=/nonexistent/tty", "LINKTEST_TRACE=" + trace},
                           std::string(), errors});
    bool complete = false;
    run.stdout_text = linktest.read_all(10s, complete);
    run.status = linktest.wait(5s);
  }
  run.stderr_text = read_file(errors);
  run.trace_created = access(trace.c_str(), F_OK) == 0;
  unlink(errors.c_str());
  unlink(trace.c_str());
  return run;
}

TEST(LinktestCommandLine, HelpAndVersionPrintAndOpenNothing) {
  for (const char* option : {"--help", "-h", "--version"}) {
    const Invocation run = invoke_linktest({option});
    EXPECT_TRUE(exited_with_zero(run.status)) << option;
    EXPECT_EQ(run.stdout_text.rfind(std::string(option) == "--version" ? "linktest " : "Usage: linktest", 0),
              0u) << option;
    EXPECT_EQ(run.stderr_text, "") << option;
    EXPECT_FALSE(run.trace_created) << option;
  }
}

TEST(LinktestCommandLine, UsageErrorsGiveExit2AndOpenNothing) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--bogus"}, {"/dev/a", "/dev/b"}}) {
    const Invocation run = invoke_linktest(args);
    EXPECT_TRUE(exited_with(run.status, 2)) << args[0];
    EXPECT_EQ(run.stdout_text, "") << args[0];
    EXPECT_EQ(run.stderr_text.rfind("linktest: ", 0), 0u) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("Usage: linktest [DEVICE]"), std::string::npos);
    EXPECT_EQ(run.stderr_text.find("/nonexistent/tty"), std::string::npos) << "a device was opened";
    EXPECT_FALSE(run.trace_created);
  }
}

TEST(LinktestCommandLine, MissingDeviceGivesExit1) {
  const Invocation run = invoke_linktest({"/nonexistent/ttyUSB9"});
  EXPECT_TRUE(exited_with(run.status, 1));
  EXPECT_NE(run.stdout_text.find("\nInizializzazione porta seriale **************\nErrore di funzione: -3"),
            std::string::npos) << run.stdout_text;
  EXPECT_NE(run.stderr_text.find("linktest: /nonexistent/ttyUSB9: cannot open"), std::string::npos)
      << run.stderr_text;
}

// Standard error on the same screen: the message has a line of its own and
// the screen texts go on unchanged. A trace FIFO nobody reads holds
// nothing up.
TEST(LinktestMessages, DeviceErrorOnTheScreenStartsALineOfItsOwn) {
  const std::string fifo = test_support::temp_path("trace.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess linktest({{LINKTEST_BIN, "/nonexistent/ttyUSB9"}, {"LINKTEST_TRACE=" + fifo},
                         std::string("1"), "&1"});
  bool complete = false;
  const std::string screen = linktest.read_all(10s, complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(screen,
            "\nlinktest: trace " + fifo + ": a FIFO that nobody reads; no trace is written"
            "\nPremi un tasto per partire !"
            "\nProgramma per provare collegamento MARBOLIN "
            "\n**************************************************"
            "\nInizializzazione porta seriale **************"
            "\nlinktest: /nonexistent/ttyUSB9: cannot open: No such file or directory"
            "\nErrore di funzione: -3");
  EXPECT_TRUE(exited_with(linktest.wait(5s), 1));
  unlink(fifo.c_str());
}

// "marbolin-sim [options] -- linktest": one command, the whole session.
struct OneCommand {
  std::string screen;
  std::optional<int> status;
  std::string errors;
};

OneCommand run_one_command(std::vector<std::string> sim_args, const std::string& log = {}) {
  const std::string errors = test_support::temp_path("one-command.err");
  std::vector<std::string> argv{MARBOLIN_SIM_BIN};
  if (!log.empty()) argv.insert(argv.end(), {"--log", log});
  argv.insert(argv.end(), sim_args.begin(), sim_args.end());
  argv.insert(argv.end(), {"--", LINKTEST_BIN});
  OneCommand run;
  ChildProcess sim({argv, {}, nine_keys, errors});
  bool complete = false;
  run.screen = sim.read_all(100s, complete);
  run.status = sim.wait(5s);
  run.errors = read_file(errors);
  unlink(errors.c_str());
  return run;
}

TEST(OneCommand, SimulatorRunsLinktestOnItsLineAndPassesItsExitCode) {
  const OneCommand run = run_one_command(good_terminal());
  EXPECT_EQ(run.screen, expected_good_session());
  EXPECT_TRUE(exited_with_zero(run.status));
  EXPECT_EQ(run.errors, "");  // the frame log is dropped
}

TEST(OneCommand, FailedStepsGiveExitCode1AndTheLogGoesWhereAsked) {
  const std::string log = test_support::temp_path("one-command.log");
  const OneCommand run = run_one_command({"--no-pacing", "--vanish-after", "0"}, log);
  EXPECT_NE(run.screen.find("\nErrore di funzione: -3"), std::string::npos);
  EXPECT_TRUE(exited_with(run.status, 1));
  EXPECT_NE(read_file(log).find("the terminal has vanished"), std::string::npos);
  // linktest's own standard error: the hang-up, said once, and the reset
  // that was not acknowledged.
  EXPECT_EQ(count_lines_with(run.errors, "the line has hung up"), 1u) << run.errors;
  EXPECT_EQ(lines_of(run.errors).size(), 2u) << run.errors;
  EXPECT_TRUE(run.errors.ends_with("\nlinktest: the terminal did not acknowledge the reset\n"))
      << run.errors;
  unlink(log.c_str());
}

// The child of parent that is stopped, from /proc; none within the time.
std::optional<pid_t> stopped_child_of(pid_t parent, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string stat = read_file(entry.path().string() + "/stat");
      const std::size_t name_end = stat.rfind(')');
      if (name_end == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &ppid) != 2) continue;
      if (ppid == parent && state == 'T') return std::stoi(entry.path().filename().string());
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// A program stopped (as by Ctrl-Z) and continued (fg) has not ended: the
// simulator goes on serving it.
TEST(OneCommand, ProgramStoppedAndContinuedIsStillServed) {
  std::vector<std::string> argv{MARBOLIN_SIM_BIN, "--no-pacing"};
  for (const std::string& arg : good_terminal()) argv.push_back(arg);
  argv.insert(argv.end(), {"--", "/bin/sh", "-c", "kill -STOP $$; exec \"$0\"", LINKTEST_BIN});
  ChildProcess sim({argv, {}, nine_keys, "/dev/null"});
  const auto program = stopped_child_of(sim.pid(), 5s);
  ASSERT_TRUE(program) << "the program did not stop";
  std::this_thread::sleep_for(100ms);
  kill(*program, SIGCONT);
  bool complete = false;
  EXPECT_EQ(sim.read_all(30s, complete), expected_good_session());
  EXPECT_TRUE(exited_with_zero(sim.wait(5s)));
}

// A fault in the simulator's replies and the lines of the good session's
// screen it changes.
struct FaultCase {
  const char* name;
  std::vector<std::string> faults;
  std::vector<std::pair<std::string, std::string>> screen_changes;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const std::string status_steps_ok =
    "\nInizializzazione collegamento *************\nFunzione OK\nStato sistema "
    "00000100001100011111\nRichiesta stato del sistema *************\nFunzione OK\nStato "
    "sistema 00000100001100011111";
const std::string status_steps_failed =
    "\nInizializzazione collegamento *************\nErrore di funzione: -3\nRichiesta stato "
    "del sistema *************\nErrore di funzione: -3";

class LinktestAgainstFaultySim : public testing::TestWithParam<FaultCase> {};

TEST_P(LinktestAgainstFaultySim, ScreenShowsTheFault) {
  std::vector<std::string> args = good_terminal();
  args.push_back("--no-pacing");
  args.insert(args.end(), GetParam().faults.begin(), GetParam().faults.end());
  std::string expected = expected_good_session();
  for (const auto& [from, to] : GetParam().screen_changes) {
    const std::size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  }
  const Session s = run_session(args, nine_keys);
  expect_clean_ends(s, exit_code_for(expected));
  EXPECT_EQ(s.screen, expected);
}

const LinktestAgainstFaultySim::ParamType kFaultsLinktestAgainstFaultySimCases[] = {
    FaultCase{"noise_before_every_stx", {"--noise"}, {}},
    FaultCase{"pause_within_every_reply", {"--pause", "50"}, {}},
    FaultCase{"first_link_inits_unanswered",
              {"--silent", "--fault-on", "Z", "--fault-count", "5"},
              {}},
    // Not a fault: status characters with bits 5 and 6 clear, an ETX
    // among them, are the status as much as any.
    FaultCase{"status_not_offset_by_0x40",
              {"--status", "\\x03\\x41\\x42\\x1F"},
              {{"Stato sistema 00000100001100011111", "Stato sistema 11000100000100011111"},
               {"Stato sistema 00000100001100011111", "Stato sistema 11000100000100011111"}}},
    FaultCase{"status_bad_checksum",
              {"--bad-checksum", "--fault-on", "V"},
              {{status_steps_ok, status_steps_failed}}},
    FaultCase{"status_wrong_address",
              {"--wrong-address", "--fault-on", "V"},
              {{status_steps_ok, status_steps_failed}}},
    FaultCase{"status_cut_short",
              {"--cut-short", "--fault-on", "V"},
              {{status_steps_ok, status_steps_failed}}},
    FaultCase{"card_reader_unanswered",
              {"--silent", "--fault-on", "SA"},
              {{"\nFunzione OK\nTraccia 2   :" + scrambled(clear_track) +
                    "\nDecodificato:" + clear_track,
                "\nErrore di funzione: -3"}}}
};
INSTANTIATE_TEST_SUITE_P(
    Faults, LinktestAgainstFaultySim, ::testing::ValuesIn(kFaultsLinktestAgainstFaultySimCases),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
