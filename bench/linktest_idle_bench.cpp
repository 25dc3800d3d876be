// How much of a processor core linktest uses while it waits: build/bin/linktest
// against build/bin/marbolin-sim over a pseudo-terminal, measured over a
// window in the middle of a long wait.
//
//   card withheld: the card-read step polls a paced terminal (replies at 4800
//                  baud) that never has a card, some 60 requests a second;
//   silent terminal: link initialisation sends its requests to a terminal
//                  that never answers, each waiting out its 300 ms.
//   silent session: the whole sequence against that terminal, timed: its 79
//                  time-outs of 300 ms and the waits between them, against
//                  a goal of a tenth over the time-outs.
//
// The processor time is read from /proc/PID/stat (clock ticks) and, where the
// kernel offers it, /proc/PID/schedstat (nanoseconds); wake-ups are the
// voluntary context switches of /proc/PID/status, requests the frames the
// simulator logged in the window. The machine's own load in the window is
// shown beside them (busy and stolen shares of all processors, /proc/stat):
// on a crowded machine every wake-up costs more, and the simulator's request
// rate falls.
//
// Usage: linktest_idle_bench [--seconds N] [--linktest PATH] [--sim PATH]
//                            [card|silent|silent-session]...
// (PATH: another build's program, to compare; by default this build's.)
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using Clock = std::chrono::steady_clock;

struct Scenario {
  const char* name;
  const char* what;
  std::vector<std::string> sim_args;
  const char* step_title;  // the measurement starts once linktest prints it
  double goal_percent;
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> list = {
      {"card", "card withheld, paced line", {"--card-after", "never"},
       "Lettura scheda magnetica 60 secondi timeout ***", 2.0},
      {"silent", "silent terminal", {"--silent"}, "Inizializzazione collegamento *************",
       0.5},
  };
  return list;
}

// The whole machine's processor time in clock ticks, from the first line of /proc/stat.
struct MachineTicks {
  long long busy = 0;
  long long stolen = 0;
  long long total = 0;
};

struct Sample {
  double cpu_ms_from_stat = 0;
  std::optional<double> cpu_ms_exact;
  long wakeups = 0;
  long requests = 0;
  MachineTicks machine;
  Clock::time_point at;
};

std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// utime + stime, fields 14 and 15, counted after the command name's ')'.
double stat_cpu_ms(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stol(field);
    if (number == 15) stime = std::stol(field);
  }
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::optional<double> schedstat_cpu_ms(pid_t pid) {
  std::istringstream fields(read_text("/proc/" + std::to_string(pid) + "/schedstat"));
  double ns = 0;
  if (!(fields >> ns)) return std::nullopt;
  return ns / 1e6;
}

long voluntary_switches(pid_t pid) {
  std::istringstream lines(read_text("/proc/" + std::to_string(pid) + "/status"));
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

// cpu user nice system idle iowait irq softirq steal ...
MachineTicks machine_ticks() {
  std::istringstream fields(read_text("/proc/stat"));
  std::string label;
  long long value[8] = {};
  fields >> label;
  for (long long& v : value) fields >> v;
  MachineTicks ticks;
  for (long long v : value) ticks.total += v;
  ticks.stolen = value[7];
  ticks.busy = ticks.total - value[3] - value[4];
  return ticks;
}

long requests_logged(const std::string& sim_log) {
  std::istringstream lines(read_text(sim_log));
  long count = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find(" rx ") != std::string::npos) ++count;
  return count;
}

Sample sample(pid_t pid, const std::string& sim_log) {
  Sample s;
  s.cpu_ms_from_stat = stat_cpu_ms(pid);
  s.cpu_ms_exact = schedstat_cpu_ms(pid);
  s.wakeups = voluntary_switches(pid);
  s.requests = requests_logged(sim_log);
  s.machine = machine_ticks();
  s.at = Clock::now();
  return s;
}

bool wait_for_text(ChildProcess& process, const std::string& text, std::chrono::seconds limit) {
  std::string seen;
  const auto give_up = Clock::now() + limit;
  while (Clock::now() < give_up) {
    bool ended = false;
    seen += process.read_all(200ms, ended);
    if (seen.find(text) != std::string::npos) return true;
    if (ended) return false;
  }
  return false;
}

struct Programs {
  std::string linktest = LINKTEST_BIN;
  std::string sim = MARBOLIN_SIM_BIN;
};

bool measure(const Scenario& scenario, std::chrono::seconds window, const Programs& programs) {
  const std::string sim_log = test_support::temp_path("idle-bench-sim.log");
  std::vector<std::string> sim_argv{programs.sim};
  sim_argv.insert(sim_argv.end(), scenario.sim_args.begin(), scenario.sim_args.end());
  ChildProcess sim({sim_argv, {}, std::nullopt, sim_log});
  const auto far_end = sim.read_line(5s);
  if (!far_end) {
    std::cerr << "marbolin-sim printed no line path\n";
    return false;
  }
  ChildProcess linktest({{programs.linktest}, {"LINKTEST_COM1=" + *far_end}, "123456789", "/dev/null"});
  if (!wait_for_text(linktest, scenario.step_title, 30s)) {
    std::cerr << scenario.name << ": linktest never reached \"" << scenario.step_title << "\"\n";
    return false;
  }
  std::this_thread::sleep_for(1s);  // into the wait proper
  const Sample before = sample(linktest.pid(), sim_log);
  std::this_thread::sleep_for(window);
  const Sample after = sample(linktest.pid(), sim_log);
  linktest.send_signal(SIGTERM);
  linktest.wait(5s);
  sim.wait(5s);
  unlink(sim_log.c_str());

  const double seconds = std::chrono::duration<double>(after.at - before.at).count();
  const double stat_ms = after.cpu_ms_from_stat - before.cpu_ms_from_stat;
  const double cpu_ms = before.cpu_ms_exact && after.cpu_ms_exact
                            ? *after.cpu_ms_exact - *before.cpu_ms_exact
                            : stat_ms;
  const double percent = cpu_ms / (10.0 * seconds);
  const double machine_total = static_cast<double>(after.machine.total - before.machine.total);
  const auto machine_share = [&](long long MachineTicks::*part) {
    return machine_total > 0 ? 100.0 * static_cast<double>(after.machine.*part - before.machine.*part) / machine_total
                             : 0.0;
  };
  std::printf(
      "%-26s %5.2f s  CPU %6.1f ms = %5.2f%% of a core (/proc/PID/stat: %.0f ms)  "
      "%6.0f wake-ups/s  %5.1f requests/s  goal under %.1f%%: %s  "
      "(machine %.0f%% busy, %.1f%% stolen)\n",
      scenario.what, seconds, cpu_ms, percent, stat_ms,
      static_cast<double>(after.wakeups - before.wakeups) / seconds,
      static_cast<double>(after.requests - before.requests) / seconds, scenario.goal_percent,
      percent < scenario.goal_percent ? "met" : "NOT MET", machine_share(&MachineTicks::busy),
      machine_share(&MachineTicks::stolen));
  std::fflush(stdout);
  return true;
}

constexpr const char* silent_session = "silent-session";

bool time_silent_session(const Programs& programs) {
  ChildProcess sim({{programs.sim, "--silent"}, {}, std::nullopt, "/dev/null"});
  const auto far_end = sim.read_line(5s);
  if (!far_end) {
    std::cerr << "marbolin-sim printed no line path\n";
    return false;
  }
  const auto started = Clock::now();
  bool complete = false;
  {
    ChildProcess linktest({{programs.linktest}, {"LINKTEST_COM1=" + *far_end}, "123456789", "/dev/null"});
    linktest.read_all(120s, complete);
    linktest.wait(5s);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  sim.wait(5s);
  if (!complete) {
    std::cerr << silent_session << ": linktest did not end within 120 s\n";
    return false;
  }
  constexpr double timeouts_s = 79 * 0.3;
  const double goal_s = timeouts_s * 1.1;
  std::printf("%-26s %5.2f s  time-outs %.2f s  goal under %.2f s: %s\n", "silent session",
              seconds, timeouts_s, goal_s, seconds < goal_s ? "met" : "NOT MET");
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::seconds window = 10s;
  Programs programs;
  std::vector<const Scenario*> chosen;
  bool timed_session = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      window = std::chrono::seconds(std::atoi(argv[++i]));
      continue;
    }
    if (arg == "--linktest" && i + 1 < argc) {
      programs.linktest = argv[++i];
      continue;
    }
    if (arg == "--sim" && i + 1 < argc) {
      programs.sim = argv[++i];
      continue;
    }
    bool known = arg == silent_session;
    if (known) timed_session = true;
    for (const Scenario& s : scenarios())
      if (arg == s.name) {
        chosen.push_back(&s);
        known = true;
      }
    if (!known || window.count() <= 0) {
      std::cerr << "usage: linktest_idle_bench [--seconds N] [--linktest PATH] [--sim PATH] "
                   "[card|silent|silent-session]...\n";
      return 2;
    }
  }
  if (chosen.empty() && !timed_session) {
    for (const Scenario& s : scenarios()) chosen.push_back(&s);
    timed_session = true;
  }
  bool all_measured = true;
  for (const Scenario* s : chosen) all_measured = measure(*s, window, programs) && all_measured;
  if (timed_session) all_measured = time_silent_session(programs) && all_measured;
  return all_measured ? 0 : 1;
}
