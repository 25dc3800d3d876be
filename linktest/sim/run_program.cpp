/*
 * Runs a child program on the simulated line and reports how it ended. The child is spawned with a
 * changed copy of the environment and reset signal handling; the pid returned must then go to the
 * wait function, which reaps the child and turns its status into a shell-style exit code.
 */
#include "run_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "line.h"

extern char** environ;

namespace sim {
namespace {

std::vector<std::string> environment_with(const std::string& assignment) {
  // Keeps the '=' in the name, so LINKTEST_COM10 is not dropped along with LINKTEST_COM1.
  const std::string name = assignment.substr(0, assignment.find('=') + 1);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, name.c_str(), name.size()) != 0) env.emplace_back(*e);
  env.push_back(assignment);
  return env;
}

// The pointers refer into strings, which must outlive them unchanged; posix_spawnp needs the final
// null.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

pid_t start_program(const std::vector<std::string>& program, const std::string& line_path) {
  std::vector<std::string> argv = program;
  std::vector<std::string> env = environment_with("LINKTEST_COM1=" + line_path);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // None of our blocked or ignored signals: the program gets them as from a shell.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // Returns the error number itself, so errno is not consulted.
  const int failed = posix_spawnp(&pid, argv[0].c_str(), nullptr, &attributes,
                                  pointers(argv).data(), pointers(env).data());
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) throw LineError("cannot run " + argv[0] + ": " + std::strerror(failed));
  return pid;
}

int wait_for_program(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGTERM, signal 15, gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace sim
