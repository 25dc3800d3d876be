// The terminal's side of every request: what it answers and what it shows.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// How many polls an event waits for; no value means it never comes.
using PollCount = std::optional<int>;

struct PumpScenario {
  char status = '(';  // answer to the status request while idle
  PollCount start_after = 2;  // status polls after enabling before delivery starts
  int volume_cl = 0;  // 0..99999 centilitres
  PollCount end_after = 2;  // delivery polls before the delivery ends
};

struct Scenario {
  std::string status = "@@@@";  // the four characters of a status reply
  std::string track = "4999123456789012=25121010000000000000";
  PollCount card_after = 2;
  std::string keys = "1234567";
  PollCount keys_after = 2;
  std::array<PumpScenario, 2> pumps{PumpScenario{'(', 2, 1500, 2},
                                    PumpScenario{'(', 2, 2250, 2}};
};

// What the terminal does with one request.
struct Answer {
  std::optional<std::string> data;  // reply data; none for a request it does not know
  std::string shown;  // what the terminal shows or does, for the log; may be empty
};

class Terminal {
 public:
  static constexpr char link_ready = 0x11;
  static constexpr char delivering = ')';  // pump status once the delivery has started

  explicit Terminal(Scenario scenario);

  Answer answer(std::string_view payload);

 private:
  enum class PumpState { idle, enabled, delivering, ended };
  struct Pump {
    PumpState state = PumpState::idle;
    int polls = 0;
  };
  // A card read or a keyboard input in progress.
  struct Reading {
    bool active = false;
    int polls = 0;
  };

  Answer answer_card(std::string_view request);
  Answer answer_keys(std::string_view request);
  Answer answer_pump(int index, std::string_view request);
  Answer answer_delivery_poll(int index);
  void reset();

  Scenario scenario_;
  std::string pending_clock_;
  Reading card_;
  Reading keys_;
  std::size_t key_length_ = 0;
  std::array<Pump, 2> pumps_{};
};

// Whether an event that waits for `after` polls has come at poll number
// `polls` (counted from 1).
bool has_arrived(const PollCount& after, int polls);

}  // namespace sim
