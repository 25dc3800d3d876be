// Runs a program as a user whom file modes bind, so that a file of mode 000
// cannot be read: root reads it all the same, so as root the child drops to
// the unprivileged user nobody before it starts a copy of the program, and
// the folder is opened to that user.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kaldo_test {

struct ProgramRun {
  int code = -1;
  std::string out, err;
};

inline ProgramRun run_bound_by_file_modes(const std::filesystem::path& dir, const std::filesystem::path& program,
                                          const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  const bool as_root = ::geteuid() == 0;
  fs::path binary = program;
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (as_root) {
    if (const passwd* nobody = ::getpwnam("nobody")) {
      uid = nobody->pw_uid;
      gid = nobody->pw_gid;
    }
    binary = dir / program.filename();
    fs::copy_file(program, binary, fs::copy_options::overwrite_existing);
    fs::permissions(dir, fs::perms::all);
  }
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    const bool dropped = !as_root || (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                                      ::setresuid(uid, uid, uid) == 0);
    if (!dropped || ::chdir(dir.c_str()) != 0) {
      std::fputs("cannot become an unprivileged user\n", stderr);
      ::_exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ProgramRun r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open_pipes = 2;
  while (open_pipes > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace kaldo_test
