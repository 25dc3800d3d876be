// The cost of one linktest transaction on a pseudo-terminal, through the real
// termios stand-in for interrupt 14h, against a peer thread on the master side
// that answers every request frame the moment its ETX arrives.
//
// Besides the time a transaction takes, the counters show where it goes: the
// BIOS calls of each kind per transaction and the time spent inside them.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "commands.h"
#include "frames.h"
#include "link_state.h"
#include "platform/clock.h"
#include "platform/int14_termios.h"
#include "port.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string reply_frame(std::string_view data) {
  std::string body(data);
  body += '0';  // tail byte
  std::uint8_t cs = 0x02 ^ '1';
  for (char c : body) cs ^= static_cast<std::uint8_t>(c);
  return std::string{STX, '1'} + body + checksum_low_digit(cs) + checksum_high_digit(cs) + ETX;
}

// What the peer answers: the status request gets four status characters, a
// card poll 37 characters of track data, everything else an acknowledgement.
std::string answer_to(std::string_view frame) {
  const std::string_view payload = frame.substr(2, frame.size() - 5);
  if (payload == "V") return reply_frame("@AC_");
  if (payload == "SB") return reply_frame("4999123456789012=25121010000000000000");
  return reply_frame(std::string(1, ACK));
}

// The master side of a new pseudo-terminal, with a thread that answers at once.
class AnsweringPeer {
 public:
  AnsweringPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    slave_path_ = ptsname(master_);
    // Held open so that the line stays up between the tester's opens.
    hold_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    tcgetattr(master_, &raw);
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
    thread_ = std::thread([this] { serve(); });
  }
  ~AnsweringPeer() {
    stop_ = true;
    thread_.join();
    close(hold_);
    close(master_);
  }
  const std::string& slave_path() const { return slave_path_; }

 private:
  void serve() {
    std::string frame;
    while (!stop_) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0) continue;
      char bytes[256];
      const ssize_t n = read(master_, bytes, sizeof bytes);
      for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == STX) frame.clear();
        frame += bytes[i];
        if (bytes[i] != ETX || frame.size() < 6) continue;
        const std::string reply = answer_to(frame);
        if (write(master_, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
          std::abort();
        frame.clear();
      }
    }
  }

  int master_ = -1;
  int hold_ = -1;
  std::string slave_path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Counts the BIOS calls of each function and the time spent in them.
class TimedInt14 final : public Int14 {
 public:
  explicit TimedInt14(Int14& inner) : inner_(inner) {}
  void call(const Regs& in, Regs& out) override {
    const auto start = Clock::now();
    inner_.call(in, out);
    const std::size_t f = in.ah < calls.size() ? in.ah : 0;
    ns[f] += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    ++calls[f];
  }
  void reset() {
    calls = {};
    ns = {};
  }
  std::array<std::int64_t, 4> calls{};
  std::array<std::int64_t, 4> ns{};

 private:
  Int14& inner_;
};

struct Link {
  AnsweringPeer peer;
  MonotonicClock clock;
  TermiosInt14 serial{peer.slave_path(), "", std::cerr};
  TimedInt14 timed{serial};
  Link() {
    link_bind(timed, clock);
    if (port_init(1, 3) != 0) std::abort();
  }
};

void report(benchmark::State& state, const TimedInt14& timed) {
  using benchmark::Counter;
  const auto per_transaction = Counter::kAvgIterations;
  state.counters["send_calls"] = Counter(static_cast<double>(timed.calls[1]), per_transaction);
  state.counters["status_calls"] = Counter(static_cast<double>(timed.calls[3]), per_transaction);
  state.counters["receive_calls"] = Counter(static_cast<double>(timed.calls[2]), per_transaction);
  state.counters["us_in_status"] = Counter(static_cast<double>(timed.ns[3]) / 1000, per_transaction);
  state.counters["us_in_send"] = Counter(static_cast<double>(timed.ns[1]) / 1000, per_transaction);
  state.counters["us_in_receive"] = Counter(static_cast<double>(timed.ns[2]) / 1000, per_transaction);
}

// One link_transact: request payload, and the length of the reply data expected.
void transaction(benchmark::State& state, const char* payload, std::int16_t limit,
                 std::size_t reply_length) {
  Link link;
  char data[100];
  char tail = 0;
  link.timed.reset();
  for (auto _ : state) {
    if (link_transact(0, '1', payload, limit, data, 100, &tail) != 0 ||
        std::strlen(data) != reply_length) {
      state.SkipWithError("transaction failed");
      break;
    }
    benchmark::DoNotOptimize(data);
  }
  report(state, link.timed);
}

void BM_TransactionStatus(benchmark::State& state) { transaction(state, "V", 2, 4); }
void BM_TransactionAck(benchmark::State& state) { transaction(state, "T", 2, 1); }
void BM_TransactionDisplay(benchmark::State& state) {
  transaction(state, "P* Display superiore*", 22, 1);
}
void BM_TransactionTrackData(benchmark::State& state) { transaction(state, "SB", 3, 37); }

// A whole command: the status request and its bit text.
void BM_CommandStatus(benchmark::State& state) {
  Link link;
  char status[21];
  link.timed.reset();
  for (auto _ : state) {
    if (cmd_status(1, 1, status) != 0) {
      state.SkipWithError("status failed");
      break;
    }
    benchmark::DoNotOptimize(status);
  }
  report(state, link.timed);
}

BENCHMARK(BM_TransactionStatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransactionAck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransactionDisplay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransactionTrackData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandStatus)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
