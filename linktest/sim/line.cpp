/*
 * Carries bytes between the simulator and its peer over a non-blocking descriptor, waiting for
 * readiness or a stop signal whenever a read or write cannot go on. send paces its output by
 * line_free_, the moment the line is next free, which carries over from one reply to the next.
 * What it reads during a reply's delay is queued in arrived_, and receive empties that queue
 * before it reads the descriptor. Set-up errors are thrown as LineError, while later ones come
 * back as a Status.
 */
#include "line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "stop_signals.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds forever{-1};

// Reads errno, so no call that may change it can come between the failure and this one.
[[noreturn]] void fail(const std::string& what) {
  throw LineError(what + ": " + std::strerror(errno));
}

void make_raw(int fd, const std::string& name) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) fail(name + ": cannot read the line settings");
  cfmakeraw(&settings);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) fail(name + ": cannot set raw mode");
}

// 4800 baud 7E1 on a real port; a pseudo-terminal keeps 8 data bits without
// parity whatever it is told, which is noted and accepted.
std::string set_terminal_format(int fd, const std::string& path) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) fail(path + ": cannot read the line settings");
  cfmakeraw(&settings);
  // Must follow cfmakeraw, which itself selects 8 data bits without parity. CSIZE is a field of
  // several bits and has to be cleared before CS7 is put in; PARODD cleared means even parity,
  // CSTOPB cleared one stop bit.
  settings.c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS);
  settings.c_cflag |= CS7 | PARENB | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (cfsetispeed(&settings, B4800) != 0 || cfsetospeed(&settings, B4800) != 0 ||
      tcsetattr(fd, TCSANOW, &settings) != 0)
    fail(path + ": cannot set 4800 baud 7E1");
  // tcsetattr reports success when it could make just some of the changes, so the settings are
  // read back to see what took effect.
  termios applied{};
  if (tcgetattr(fd, &applied) != 0) fail(path + ": cannot read the line settings back");
  if (cfgetospeed(&applied) != B4800) throw LineError(path + ": the device refused 4800 baud");
  if ((applied.c_cflag & CSIZE) != CS7 || (applied.c_cflag & PARENB) == 0)
    return "the device keeps 8 data bits without parity (a pseudo-terminal?)";
  return {};
}

}  // namespace

Line::Line(int fd, int hold_fd, std::string far_end, std::string remark)
    : fd_(fd),
      hold_fd_(hold_fd),
      far_end_(std::move(far_end)),
      remark_(std::move(remark)),
      line_free_(Clock::now()) {}

// The source is left with -1 in both descriptors, so its destructor does not close what now
// belongs to this object.
Line::Line(Line&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      hold_fd_(std::exchange(other.hold_fd_, -1)),
      far_end_(std::move(other.far_end_)),
      remark_(std::move(other.remark_)),
      line_free_(other.line_free_) {}

Line::~Line() {
  release_hold();
  if (fd_ >= 0) close(fd_);
}

Line Line::open_pseudo_terminal() {
  // Close-on-exec keeps a program started later from inheriting the descriptors. An inherited far
  // end would stay open there and hide the moment the peer closes its own.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) fail("cannot open a pseudo-terminal");
  const char* name = nullptr;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr) {
    // close may overwrite errno, which fail still needs for its message.
    const int saved = errno;
    close(master);
    errno = saved;
    fail("cannot set up the pseudo-terminal");
  }
  std::string far_end = name;
  const int hold = open(far_end.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (hold < 0) {
    const int saved = errno;
    close(master);
    errno = saved;
    fail(far_end + ": cannot open");
  }
  // From here the Line owns both descriptors, so they are closed if make_raw throws.
  Line line(master, hold, std::move(far_end), {});
  // The termios of a pseudo-terminal are those of its far end: raw here
  // means no echo and no character translation for the tester either.
  make_raw(master, line.far_end_);
  return line;
}

Line Line::open_device(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail(path + ": cannot open");
  if (!isatty(fd)) {
    close(fd);
    throw LineError(path + ": not a serial line");
  }
  // No Line owns fd until the return, so an exception on the way has to close it here.
  try {
    std::string remark = set_terminal_format(fd, path);
    return Line(fd, -1, path, std::move(remark));
  } catch (...) {
    close(fd);
    throw;
  }
}

// May be called repeatedly, as receive does on each successful read; after the first time, or for
// a device, the handle is -1 and nothing is closed.
void Line::release_hold() {
  if (hold_fd_ >= 0) close(hold_fd_);
  hold_fd_ = -1;
}

Line::Result Line::receive() {
  // Queued bytes came before anything still to be read. They keep their own arrival time, from
  // which a reply's delay can be counted.
  if (!arrived_.empty()) {
    Arrived first = std::move(arrived_.front());
    arrived_.pop_front();
    return {Status::data, std::move(first.bytes), {}, first.at};
  }
  for (;;) {
    if (wait_until_ready(fd_, POLLIN, forever) == WaitResult::stopped)
      return {Status::stopped, {}, {}};
    char buffer[256];
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0) {
      release_hold();  // the peer is there: its closing ends the session
      return {Status::data, std::string(buffer, static_cast<std::size_t>(count)), {}, Clock::now()};
    }
    // A pseudo-terminal whose far end was closed by its last user reads EIO;
    // a device whose other side went away may read end of file.
    if (count == 0 || errno == EIO) return {Status::peer_closed, {}, {}};
    // EAGAIN and EINTR are no errors here: the loop goes back to waiting.
    if (errno != EAGAIN && errno != EINTR) return {Status::failed, {}, std::strerror(errno)};
  }
}

Line::Result Line::write_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    // Writes first and waits only when nothing was taken; a partial write just shortens the rest.
    const ssize_t count = write(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EIO) return {Status::peer_closed, {}, {}};
    if (count < 0 && errno != EAGAIN && errno != EINTR)
      return {Status::failed, {}, std::strerror(errno)};
    if (wait_until_ready(fd_, POLLOUT, forever) == WaitResult::stopped)
      return {Status::stopped, {}, {}};
  }
  return {Status::data, {}, {}};
}

bool Line::wait_reading(Clock::time_point when) {
  for (;;) {
    // Rounded up, so 0.4 ms left is waited for as 1 ms. Rounding down would give 0 and return too
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    if (left.count() <= 0) return true;
    const WaitResult waited = wait_until_ready(fd_, POLLIN, left);
    if (waited == WaitResult::stopped) return false;
    if (waited == WaitResult::timed_out) continue;
    char buffer[256];
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0) {
      release_hold();
      arrived_.push_back({std::string(buffer, static_cast<std::size_t>(count)), Clock::now()});
      continue;
    }
    // An end or error of the line is for receive to find; sleep out the rest.
    return sleep_until(when);
  }
}

Line::Result Line::send(const Transmission& reply, bool paced, Clock::time_point requested_at) {
  const std::string_view bytes = reply.bytes;
  const std::chrono::milliseconds pause{reply.pause_ms};
  if (reply.delay_ms > 0) {
    // Counted from the request, so time already spent on it is part of the delay. If the line is
    // still busy with an earlier reply beyond that point, the later time holds.
    line_free_ = std::max(line_free_, requested_at + std::chrono::milliseconds{reply.delay_ms});
    if (!wait_reading(line_free_)) return {Status::stopped, {}, {}};
  }
  for (std::size_t i = 0; i < bytes.size();) {
    if (i == reply.pause_after && pause.count() > 0)
      line_free_ = std::max(line_free_, Clock::now()) + pause;
    // Unpaced, everything up to the pause (or the end) goes out at once.
    std::size_t end = i + 1;
    // With 7 bytes and a pause after 2, the first round writes 2 bytes; the next adds the pause
    // and writes the other 5.
    if (!paced) end = i < reply.pause_after && pause.count() > 0 ? reply.pause_after : bytes.size();
    // A paced byte reaches the far end when its last bit is through.
    if (paced) line_free_ = std::max(line_free_, Clock::now()) + character_time;
    // Paced, a byte takes about 2.08 ms, so a 7-byte reply needs about 14.6 ms. Since line_free_
    // never starts from a time already past, bytes do not bunch up to make good a late start.
    if (!sleep_until(line_free_)) return {Status::stopped, {}, {}};
    const Result sent = write_bytes(bytes.substr(i, end - i));
    if (sent.status != Status::data) return sent;
    i = end;
  }
  return {Status::data, {}, {}};
}

Line::Result Line::hang_up() {
  release_hold();
  if (fd_ >= 0) close(fd_);
  // Keeps the destructor from closing the number again, which might by then belong to another
  // file.
  fd_ = -1;
  return {Status::hung_up, {}, {}};
}

}  // namespace sim
