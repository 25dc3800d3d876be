/*
 * Runs the conversation on the line: received bytes go through the request reader, which yields
 * events, and each event is logged. A valid request for this terminal gets its answer from the
 * terminal model, is then shaped by the fault settings, and is logged and sent. A result status of
 * data means carry on; any other ends the loop and decides the exit code.
 */
#include "serve.h"

#include "frame_codec.h"
#include "frame_log.h"
#include "terminal.h"

namespace sim {
namespace {

// Holds the line by reference, so the line must outlive the session.
class Session {
 public:
  Session(Line& line, const Options& options)
      : line_(line),
        pacing_(options.pacing),
        terminal_(options.scenario),
        faults_(options.faults),
        vanish_(options.faults) {}

  int run() {
    log_.write("terminal " + std::string(1, terminal_address) + " on " + line_.far_end() +
               (pacing_ ? ", replies paced at 4800 baud 7E1" : ", replies unpaced"));
    if (!line_.remark().empty()) log_.write("note: " + line_.remark());
    for (;;) {
      const Line::Result received = line_.receive();
      if (received.status != Line::Status::data) return finish(received);
      for (const LineEvent& event : reader_.feed(received.bytes)) {
        const Line::Result sent = handle(event, received.at);
        if (sent.status != Line::Status::data) return finish(sent);
      }
    }
  }

 private:
  Line::Result handle(const LineEvent& event, std::chrono::steady_clock::time_point at) {
    log_.write(describe_received(event, terminal_address));
    const Request& request = event.request;
    // Such events are logged but change nothing else: neither the vanishing point nor the
    // terminal's poll counts see them.
    if (event.kind != LineEvent::Kind::frame || !request.well_formed || !request.checksum_ok ||
        request.address != terminal_address)
      return {Line::Status::data, {}, {}};
    // Asked before the terminal answers, so the request that triggers the vanishing does not alter
    // the terminal's state.
    if (vanish_.reached(request.payload)) {
      log_.write("vanishing: the line is closed instead of an answer");
      return line_.hang_up();
    }
    const Answer answer = terminal_.answer(request.payload);
    if (!answer.shown.empty()) log_.write("terminal: " + answer.shown);
    if (!answer.data) return {Line::Status::data, {}, {}};
    // The terminal has already moved on by now: a poll counts even when a fault suppresses or
    // spoils its reply.
    const auto reply = faults_.shape(request.payload, terminal_address, *answer.data, reply_tail);
    if (!reply) {
      log_.write("tx none [fault: silent]");
      return {Line::Status::data, {}, {}};
    }
    log_.write(describe_sent(*reply, terminal_address, *answer.data, reply_tail));
    return line_.send(*reply, pacing_, at);
  }

  int finish(const Line::Result& end) {
    switch (end.status) {
      case Line::Status::peer_closed:
        log_.write("the far end closed the line; ending");
        return 0;
      case Line::Status::hung_up:
        log_.write("the terminal has vanished; ending");
        return 0;
      case Line::Status::stopped:
        log_.write("stopped by a signal");
        return 0;
      // Any status without a case of its own counts as a failure and gives exit code 1.
      default:
        log_.write("line failure: " + end.error);
        return 1;
    }
  }

  Line& line_;
  bool pacing_;
  Terminal terminal_;
  FaultInjector faults_;
  VanishPoint vanish_;
  RequestReader reader_;
  FrameLog log_;
};

}  // namespace

int serve(Line& line, const Options& options) { return Session(line, options).run(); }

}  // namespace sim
