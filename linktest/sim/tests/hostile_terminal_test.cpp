// linktest against a hostile terminal: replies of garbage, half frames,
// floods without ETX, and a terminal that vanishes (closes the line) in the
// middle of a command. Every step must end within its deadline with its
// result code, and the sequence must run to its end.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>

#include "child_process.h"
#include "good_session.h"
#include "sequence.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::exited_with;
using test_support::exited_with_zero;
using test_support::read_file;
using Clock = std::chrono::steady_clock;

// The terminal of the complete good session, replying at once.
std::vector<std::string> fast_good_terminal() {
  std::vector<std::string> args = test_support::good_terminal();
  args.insert(args.begin(), "--no-pacing");
  return args;
}

std::string good_screen() { return test_support::expected_good_session(); }

// A step of the sequence: its title, what it prints when its command fails
// with -3, and how long it may take. A transaction ends within about 1 s
// whatever the terminal does (300 ms for the first reply byte, 5000 polls
// for each later one); polling commands add their own time-out.
struct Step {
  std::string title;
  std::string failed;
  double deadline_s;
};

constexpr double per_transaction_s = 1.0;
const std::string failed = "\nErrore di funzione: -3";

const std::vector<Step>& steps() {
  static const std::vector<Step> list = {
      {"Inizializzazione collegamento *************", failed, 61 * per_transaction_s},
      {"Richiesta stato del sistema *************", failed, 1 * per_transaction_s},
      {"Aggiornamento dell'orologio ***", failed, 2 * per_transaction_s},
      {"Visualizzazione messaggio display superiore ***", failed, 1 * per_transaction_s},
      {"Visualizzazione messaggio display inferiore ***", failed, 1 * per_transaction_s},
      {"Lettura scheda magnetica 60 secondi timeout ***", failed, 60 + 4 * per_transaction_s},
      {"Lettura tastiera, 7 char,  60 secondi timeout ***********", failed,
       60 + 4 * per_transaction_s},
      {"Abilitazione erogatore 1,300 secondi timeout per inizio ****", failed,
       300 + 6 * per_transaction_s},
      {"Fine erogazione pompa 1, 300 secondi timeout per fine erog **", failed,
       300 + 3 * per_transaction_s},
      {"Abilitazione erogatore 2, 300 secondi timeout per inizio ****", failed,
       300 + 6 * per_transaction_s},
      {"Fine erogazione pompa 2, 300 secondi timeout per fine erog **", failed,
       300 + 3 * per_transaction_s},
      {"Messaggio fine prova al Marbolin ***", failed + failed, 2 * per_transaction_s},
      {"Reset terminale ******************", "\nReset terminale OK", 1 * per_transaction_s},
  };
  return list;
}

// The reset's screen text is the same whether it failed or not.
constexpr std::size_t reset_step = 12;

// The good session's screen with the steps named (by index into steps())
// failing.
std::string screen_with_failures(const std::vector<std::size_t>& failing) {
  std::string text = good_screen();
  for (std::size_t index : failing) {
    const Step& step = steps()[index];
    const std::size_t title = text.find("\n" + step.title);
    if (title == std::string::npos) return "no step " + step.title;
    const std::size_t from = title + 1 + step.title.size();
    std::size_t to = text.size();
    for (const std::string& next : {std::string("\nPremi un tasto"), std::string("\nFine programma")})
      to = std::min(to, text.find(next, from));
    for (const Step& other : steps())
      to = std::min(to, text.find("\n" + other.title, from));
    text.replace(from, to - from, step.failed);
  }
  return text;
}

std::vector<std::size_t> from_step(std::size_t first) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = first; i < steps().size(); ++i) indexes.push_back(i);
  return indexes;
}

struct StampedLine {
  std::string text;
  Clock::time_point at;
};

struct SessionRun {
  std::vector<StampedLine> lines;  // linktest's output, each line when it was complete
  std::string screen;
  bool complete = false;
  std::optional<int> linktest_status;
  std::optional<int> sim_status;
  std::string sim_log;
  double seconds = 0;
};

SessionRun run_against(std::vector<std::string> sim_args) {
  SessionRun run;
  const std::string sim_log = test_support::temp_path("hostile-sim.log");
  sim_args.insert(sim_args.begin(), MARBOLIN_SIM_BIN);
  ChildProcess sim({sim_args, {}, std::nullopt, sim_log});
  const auto far_end = sim.read_line(5s);
  if (!far_end) {
    ADD_FAILURE() << "marbolin-sim printed no line path: " << read_file(sim_log);
    return run;
  }
  const auto started = Clock::now();
  {
    ChildProcess linktest({{LINKTEST_BIN}, {"LINKTEST_COM1=" + *far_end}, "123456789", {}});
    const auto give_up = started + 90s;
    while (auto line = linktest.read_line(
               std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now()))) {
      run.lines.push_back({*line, Clock::now()});
      run.screen += *line + "\n";
    }
    run.screen += linktest.read_all(1s, run.complete);
    run.linktest_status = linktest.wait(5s);
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.sim_status = sim.wait(3s);
  run.sim_log = read_file(sim_log);
  unlink(sim_log.c_str());
  return run;
}

// A step's title is printed when it starts, so the line before it is then
// complete; its own line is complete when its outcome is printed.
std::map<std::string, double> step_seconds(const SessionRun& run) {
  std::map<std::string, double> took;
  for (std::size_t i = 1; i < run.lines.size(); ++i)
    for (const Step& step : steps())
      if (run.lines[i].text == step.title)
        took[step.title] =
            std::chrono::duration<double>(run.lines[i].at - run.lines[i - 1].at).count();
  return took;
}

struct HostileCase {
  const char* name;
  std::vector<std::string> faults;
  std::vector<std::size_t> failing;  // indexes into steps()
  double most_seconds;               // for the whole run
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// The requests hit by the reply faults: one in the middle of every command,
// the first of its kind only, so that the next command finds the line sound.
// Pump 2's enabling goes through: its delivery is hit.
std::vector<std::string> mid_command_faults(const char* fault) {
  std::vector<std::string> args{fault, "--fault-count", "1"};
  for (const char* payload : {"V", "Y", "P", "Q", "SB", "RD", "!E", "!D", "\"D", "T"}) {
    args.push_back("--fault-on");
    args.push_back(payload);
  }
  return args;
}

// Every step whose command met the fault: all but the status request, pump
// 2's enabling and the closing messages.
const std::vector<std::size_t> mid_command_failures = {0, 2, 3, 4, 5, 6, 7, 8, 10, reset_step};

class LinktestAgainstHostileTerminal : public testing::TestWithParam<HostileCase> {};

TEST_P(LinktestAgainstHostileTerminal, EveryStepEndsInTimeWithItsResult) {
  const HostileCase& c = GetParam();
  std::vector<std::string> args = fast_good_terminal();
  args.insert(args.end(), c.faults.begin(), c.faults.end());
  const SessionRun run = run_against(args);

  const std::string expected = screen_with_failures(c.failing);
  EXPECT_TRUE(run.complete) << "linktest did not end";
  // A failed step shown on the screen, or a failed reset, makes the exit code 1.
  const bool failed_reset =
      std::find(c.failing.begin(), c.failing.end(), reset_step) != c.failing.end();
  EXPECT_TRUE(exited_with(run.linktest_status,
                          failed_reset || expected.find("Errore di funzione") != std::string::npos
                              ? 1
                              : 0));
  EXPECT_TRUE(exited_with_zero(run.sim_status)) << run.sim_log;
  EXPECT_EQ(run.screen, expected);

  const auto took = step_seconds(run);
  EXPECT_EQ(took.size(), steps().size());
  double longest = 0;
  for (const Step& step : steps()) {
    const auto found = took.find(step.title);
    if (found == took.end()) continue;
    EXPECT_LE(found->second, step.deadline_s) << step.title;
    longest = std::max(longest, found->second);
  }
  EXPECT_LE(run.seconds, c.most_seconds);
  std::cout << c.name << ": whole run " << run.seconds << " s, longest step " << longest
            << " s\n";
  RecordProperty("run_seconds", std::to_string(run.seconds));
}

std::vector<std::string> vanish_on(const char* payload) { return {"--vanish-on", payload}; }

const LinktestAgainstHostileTerminal::ParamType kHostileLinktestAgainstHostileTerminalCases[] = {
    HostileCase{"garbage_mid_command", mid_command_faults("--garbage"), mid_command_failures, 5},
    HostileCase{"half_frame_mid_command", mid_command_faults("--cut-short"),
                mid_command_failures, 15},
    HostileCase{"flood_mid_command", mid_command_faults("--flood"), mid_command_failures, 5},
    // The line closed at the first request: 60 link initialisations fail at once.
    HostileCase{"vanish_at_link_init", {"--vanish-after", "0"}, from_step(0), 5},
    HostileCase{"vanish_in_link_init", vanish_on("V"), from_step(0), 5},
    HostileCase{"vanish_in_clock", vanish_on("Y"), from_step(2), 5},
    HostileCase{"vanish_in_upper_display", vanish_on("P"), from_step(3), 5},
    HostileCase{"vanish_in_lower_display", vanish_on("Q"), from_step(4), 5},
    HostileCase{"vanish_in_card_read", vanish_on("SB"), from_step(5), 5},
    HostileCase{"vanish_in_keyboard_read", vanish_on("RD"), from_step(6), 5},
    HostileCase{"vanish_in_pump_enable", vanish_on("!E"), from_step(7), 5},
    HostileCase{"vanish_in_delivery", vanish_on("!D"), from_step(8), 5},
    HostileCase{"vanish_in_pump2_enable", vanish_on("\"M"), from_step(9), 5},
    HostileCase{"vanish_in_closing_messages", vanish_on("PFine prova"), {11, reset_step}, 5},
    HostileCase{"vanish_at_reset", vanish_on("T"), {reset_step}, 5}
};
INSTANTIATE_TEST_SUITE_P(
    Hostile, LinktestAgainstHostileTerminal, ::testing::ValuesIn(kHostileLinktestAgainstHostileTerminalCases),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
