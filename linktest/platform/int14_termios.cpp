// Principles of operation. A device is opened at the first set-up (function 0),
// non-blocking so that neither the open nor a write can wait on the modem lines
// or a stalled line, without becoming our controlling terminal, and exclusively.
// Its original settings are kept; the new ones are applied and then read back
// from the device, since a driver may silently keep some of its own; the
// original settings are restored when the program ends, also on a signal.
//
// A pseudo-terminal keeps neither a word length below 8 bits nor parity: on
// such a device those are not asked for and characters are cut to the word
// length here instead; it has no line-status or error-counter ioctls either,
// and those queries are skipped. On a real port a refusal of the speed, of the
// line format or of raw mode is a failed set-up.
//
// Received characters are read into a queue of our own. A status call that
// finds nothing waiting is paced (platform/idle_pacing.h): it pauses now and
// then, woken at once by arriving data, so that no wait spins a processor
// core and 5000 polls last about half a second. The device is read only when
// a wait saw input, and a drained output is remembered until the next send.
#include "platform/int14_termios.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/idle_pacing.h"
#include "platform/receive_queue.h"
#include "platform/tty_restore.h"

namespace {

constexpr std::uint8_t end_of_frame = 0x03;  // ETX
// The same words whichever lock of the other program stopped us.
constexpr const char* busy = "in use by another program";

speed_t format_speed(std::uint8_t format) {
  static constexpr speed_t speeds[] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
  return speeds[format >> 5];
}

int format_data_bits(std::uint8_t format) { return 5 + (format & 0x03); }

tcflag_t format_framing(std::uint8_t format) {
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  tcflag_t flags = sizes[format & 0x03];
  if (format & 0x04) flags |= CSTOPB;
  if (format & 0x08) flags |= (format & 0x10) ? PARENB : PARENB | PARODD;
  return flags;
}

constexpr tcflag_t framing_mask = CSIZE | PARENB | PARODD | CSTOPB;

std::string baud_text(speed_t speed) {
  switch (speed) {
    case B110: return "110";
    case B150: return "150";
    case B300: return "300";
    case B600: return "600";
    case B1200: return "1200";
    case B2400: return "2400";
    case B4800: return "4800";
    case B9600: return "9600";
    default: return "?";
  }
}

// Linux numbers the slave sides of pseudo-terminals 136..143 (and 3, the old kind).
bool is_pseudo_terminal(int fd) {
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const unsigned kind = major(info.st_rdev);
  return (kind >= 136 && kind <= 143) || kind == 3;
}

bool raw_mode_kept(const termios& s) {
  return !(s.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(s.c_oflag & OPOST) &&
         !(s.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP)) &&
         (s.c_cflag & CREAD) && (s.c_cflag & CLOCAL);
}

bool unsupported(int error) { return error == ENOTTY || error == EINVAL; }

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

termios line_settings(const termios& base, std::uint8_t format, bool with_framing) {
  termios s = base;
  s.c_iflag = INPCK | PARMRK;
  s.c_oflag = 0;
  s.c_lflag = 0;
  s.c_cflag &= ~(framing_mask | CRTSCTS);
  s.c_cflag |= CREAD | CLOCAL | (with_framing ? format_framing(format) : CS8);
  s.c_cc[VMIN] = 0;
  s.c_cc[VTIME] = 0;
  cfsetispeed(&s, format_speed(format));
  cfsetospeed(&s, format_speed(format));
  return s;
}

// One serial device: BIOS functions 0 to 3 for one port.
class SerialDevice {
 public:
  explicit SerialDevice(std::string path) : path_(std::move(path)) {}
  ~SerialDevice() { close_device(); }

  // false on failure, with the reason in why.
  bool set_up(std::uint8_t format, std::string& why);
  std::uint8_t send(std::uint8_t c);
  void receive(Regs& out);
  std::uint8_t status();

  const std::string& path() const { return path_; }
  // The far end hung up (a USB adapter pulled out, a pseudo-terminal closed).
  bool hung_up() const { return hung_up_; }
  std::optional<termios> read_back() const {
    if (fd_ < 0) return std::nullopt;
    return applied_;
  }

 private:
  bool open_device(std::string& why);
  bool apply(std::uint8_t format, std::string& why);
  void close_device();
  void fill();
  std::uint8_t idle_status();
  std::uint8_t line_bits();
  bool wait_for_input(IdlePacing::Pause pause);
  bool new_overrun();
  bool output_free();
  bool output_idle();

  std::string path_;
  int fd_ = -1;
  termios original_{};
  termios applied_{};
  bool pseudo_ = false;
  bool counters_ = true;
  unsigned overruns_ = 0;
  std::uint8_t char_mask_ = 0xFF;
  bool drained_ = false;  // the output was seen idle since the last send
  bool hung_up_ = false;
  ReceiveQueue input_;
  IdlePacing pacing_;
  std::uint8_t idle_answer_ = bios::timed_out;  // what the last idle check said
};

bool SerialDevice::set_up(std::uint8_t format, std::string& why) {
  if (fd_ < 0 && !open_device(why)) return false;
  if (apply(format, why)) return true;
  close_device();
  return false;
}

bool SerialDevice::open_device(std::string& why) {
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    // TIOCEXCL of another program refuses the open, except to root.
    why = errno == EBUSY ? busy : system_error("cannot open");
    return false;
  }
  if (!isatty(fd_))
    why = "not a serial port";
  else if (flock(fd_, LOCK_EX | LOCK_NB) != 0)
    why = errno == EWOULDBLOCK ? busy : system_error("cannot lock");
  else if (ioctl(fd_, TIOCEXCL) != 0)
    why = system_error("cannot get exclusive use");
  else if (tcgetattr(fd_, &original_) != 0)
    why = system_error("cannot read the line settings");
  if (!why.empty()) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  restore_on_signal(fd_, original_);
  pseudo_ = is_pseudo_terminal(fd_);
  return true;
}

bool SerialDevice::apply(std::uint8_t format, std::string& why) {
  const termios wanted = line_settings(original_, format, !pseudo_);
  if (tcsetattr(fd_, TCSANOW, &wanted) != 0) {
    why = system_error("cannot apply the line settings");
    return false;
  }
  if (tcgetattr(fd_, &applied_) != 0) {
    why = system_error("cannot read the line settings back");
    return false;
  }
  const speed_t speed = format_speed(format);
  if (!pseudo_ && cfgetospeed(&applied_) != speed) {
    why = baud_text(speed) + " baud not accepted";
    return false;
  }
  if (!pseudo_ && (applied_.c_cflag & framing_mask) != format_framing(format)) {
    why = "line format (data bits, parity, stop bits) not accepted";
    return false;
  }
  if (!raw_mode_kept(applied_)) {
    why = "raw mode not accepted";
    return false;
  }
  char_mask_ = static_cast<std::uint8_t>((1u << format_data_bits(format)) - 1);
  tcflush(fd_, TCIOFLUSH);
  input_.clear();
  drained_ = false;
  pacing_.reset();
  counters_ = true;
  new_overrun();  // takes the counters as they stand now
  return true;
}

void SerialDevice::close_device() {
  if (fd_ < 0) return;
  tcsetattr(fd_, TCSANOW, &original_);
  ioctl(fd_, TIOCNXCL);
  forget_on_signal(fd_);
  close(fd_);
  fd_ = -1;
}

std::uint8_t SerialDevice::send(std::uint8_t c) {
  if (fd_ < 0) return bios::timed_out;
  const std::uint8_t byte = c & char_mask_;
  for (;;) {
    const ssize_t n = write(fd_, &byte, 1);
    if (n == 1) {
      drained_ = false;
      pacing_.byte_sent(IdlePacing::Clock::now());
      return bios::transmitter_ready | bios::transmitter_empty;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read cannot tell (with VMIN 0 it gives 0 bytes either way); a write can.
    if (n < 0 && (errno == EIO || errno == ENODEV || errno == ENXIO)) hung_up_ = true;
    return bios::timed_out;
  }
}

void SerialDevice::receive(Regs& out) {
  if (input_.empty()) fill();
  if (fd_ < 0 || input_.empty()) {
    out.ah = bios::timed_out;
    out.al = 0;
    return;
  }
  const ReceivedChar c = input_.pop();
  out.al = c.value & char_mask_;
  out.ah = c.line_error ? bios::parity_error : 0;
  pacing_.byte_received(!c.line_error && out.al == end_of_frame);
}

std::uint8_t SerialDevice::status() {
  if (!input_.empty()) return line_bits();
  return idle_status();
}

std::uint8_t SerialDevice::idle_status() {
  const IdlePacing::Check check = pacing_.idle_call(IdlePacing::Clock::now(), fd_ >= 0 && !drained_);
  if (!check.device) return idle_answer_;
  if (check.input && wait_for_input(check.pause)) fill();
  const std::uint8_t ah = line_bits();
  if (!(ah & bios::data_ready)) {
    idle_answer_ = ah & ~bios::overrun_error;  // an overrun is told once
    pacing_.found_nothing();
  }
  return ah;
}

std::uint8_t SerialDevice::line_bits() {
  if (fd_ < 0) return bios::timed_out;
  std::uint8_t ah = 0;
  if (!input_.empty()) ah |= bios::data_ready;
  if (new_overrun()) ah |= bios::overrun_error;
  if (output_free()) ah |= bios::transmitter_ready | bios::transmitter_empty;
  return ah;
}

void SerialDevice::fill() {
  if (fd_ < 0) return;
  std::uint8_t raw[256];
  for (;;) {
    const std::size_t wanted = std::min(sizeof raw, input_.room());
    if (wanted == 0) return;
    const ssize_t n = read(fd_, raw, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing more now, or the far end is gone
    input_.feed(raw, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < wanted) return;
  }
}

// Waits up to pause for input, returning at once when some arrives; true when
// there is something to read.
bool SerialDevice::wait_for_input(IdlePacing::Pause pause) {
  const auto us = pause.count();
  const timespec limit{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
  if (fd_ >= 0) {
    pollfd readable{fd_, POLLIN, 0};
    const int ready = ppoll(&readable, 1, &limit, nullptr);
    if (ready <= 0) return false;
    // A hung-up device is always "ready": pause all the same.
    const bool gone = readable.revents & (POLLHUP | POLLERR | POLLNVAL);
    if (!gone) return true;
    if (us > 0) nanosleep(&limit, nullptr);
    return readable.revents & POLLIN;
  }
  if (us > 0) nanosleep(&limit, nullptr);
  return false;
}

bool SerialDevice::new_overrun() {
  if (!counters_) return false;
  serial_icounter_struct counts{};
  if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) {
    if (unsupported(errno)) counters_ = false;
    return false;
  }
  const unsigned total = static_cast<unsigned>(counts.overrun + counts.buf_overrun);
  if (total == overruns_) return false;
  overruns_ = total;
  return true;
}

bool SerialDevice::output_free() {
  if (!drained_) drained_ = output_idle();
  return drained_;
}

// Empty output queue, and the device would take another byte now.
bool SerialDevice::output_idle() {
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) return false;
  pollfd writable{fd_, POLLOUT, 0};
  return poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT);
}

TermiosInt14::TermiosInt14(std::string com1, std::string com2, std::ostream& errors)
    : devices_{std::make_unique<SerialDevice>(std::move(com1)),
               std::make_unique<SerialDevice>(std::move(com2))},
      errors_(errors) {}

TermiosInt14::~TermiosInt14() = default;

void TermiosInt14::call(const Regs& in, Regs& out) {
  out.carry = false;
  if (in.dx >= devices_.size()) {
    out.ah = bios::timed_out;
    out.carry = in.ah == bios::init_port;
    return;
  }
  SerialDevice& device = *devices_[in.dx];
  switch (in.ah) {
    case bios::init_port: {
      std::string why;
      if (device.set_up(in.al, why)) {
        out.ah = bios::transmitter_ready | bios::transmitter_empty;
        out.al = 0;
      } else {
        errors_ << "linktest: " << device.path() << ": " << why << std::endl;
        out.ah = bios::timed_out;
        out.carry = true;
      }
      break;
    }
    case bios::send_char:
      out.ah = device.send(in.al);
      out.al = in.al;
      break;
    case bios::receive_char:
      device.receive(out);
      break;
    case bios::port_status:
      out.ah = device.status();
      out.al = 0;  // modem status: not looked at
      break;
    default:
      out.ah = bios::timed_out;
      break;
  }
  report_hang_up(device);
}

void TermiosInt14::report_hang_up(const SerialDevice& device) {
  if (!device.hung_up() || hang_up_reported_) return;
  hang_up_reported_ = true;
  errors_ << "linktest: " << device.path() << ": the line has hung up (device unplugged or closed)"
          << std::endl;
}

std::optional<termios> TermiosInt14::settings_read_back(int index) const {
  if (index < 0 || index >= static_cast<int>(devices_.size())) return std::nullopt;
  return devices_[static_cast<std::size_t>(index)]->read_back();
}

std::string device_from_env(const char* variable, const char* fallback) {
  const char* name = std::getenv(variable);
  return name != nullptr && *name != '\0' ? name : fallback;
}
