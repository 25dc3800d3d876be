/*
 * Runs the simulated terminal as an object, with bare request texts and no line, framing or
 * checksum. A table of dialogues gives each case its own Terminal built from a Scenario, and the
 * requests then go to it in order. Reads, enabling and deliveries depend on what was asked before,
 * so the order of the exchanges is part of each case. Separate tests cover the texts meant for
 * display and the rule that decides when a card, keys or a pump event is due.
 */
#include "terminal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace std::string_literals;

const std::string ack = "\x06";

struct Exchange {
  std::string request;
  std::optional<std::string> reply;  // none: not answered
};

struct Dialogue {
  const char* name;
  Scenario scenario;
  std::vector<Exchange> exchanges;
};

void PrintTo(const Dialogue& c, std::ostream* os) { *os << c.name; }

// The base for the table. Pump fields are the status, the polls before the start, the volume in cl
// and the polls before the end, so pump 1 starts after one poll and finishes 12345 cl after two
// more.
Scenario test_scenario() {
  Scenario s;
  s.status = "@AC_";
  s.track = "1234567890";
  s.card_after = 2;
  s.keys = "123456789";
  s.keys_after = 1;
  s.pumps[0] = {'(', 1, 12345, 2};
  s.pumps[1] = {')', 0, 250, 0};
  return s;
}

// Changes a fresh copy, so one case cannot affect another. A lambda without captures converts to
// this function pointer.
Scenario with(void (*change)(Scenario&)) {
  Scenario s = test_scenario();
  change(s);
  return s;
}

class TerminalDialogue : public testing::TestWithParam<Dialogue> {};

TEST_P(TerminalDialogue, AnswersEachRequestInTurn) {
  Terminal terminal(GetParam().scenario);
  int step = 0;
  // All requests go to the same Terminal, so a wrong answer early on can also upset later steps;
  // the trace names the step and the request.
  for (const Exchange& e : GetParam().exchanges) {
    SCOPED_TRACE("step " + std::to_string(++step) + ", request \"" + e.request + "\"");
    EXPECT_EQ(terminal.answer(e.request).data, e.reply);
  }
}

// A typed empty optional that stands in the table for a request left unanswered.
const std::optional<std::string> none;

// The waits count polls answered "not yet". With card_after 2, two SB after SA get an
// acknowledgement and the third gets the track, which is repeated until SH or a reset ends the
// read. Keys are cut to the digit in RA, here 7 of 9. Volumes have five digits, least significant
// first: 250 cl is 00250, sent as 05200. Delivery polls made before the pump has started do not
// count towards its end. A pump whose own status is ')' delivers after one status poll even with
// start_after 5.
const TerminalDialogue::ParamType kRequestsTerminalDialogueCases[] = {
    Dialogue{"link_status_reset_clock_display",
             test_scenario(),
             {{"Z", "\x11"s + "0"},
              {"V", "@AC_"},
              {"T", ack},
              {"X0112310193", ack},
              {"Y", ack},
              {"P* Display superiore*", ack},
              {"Q*Display inferiore *", ack}}},
    Dialogue{"card_arrives_after_two_polls_until_stopped",
             test_scenario(),
             {{"SB", ack},  // no read started yet
              {"SA", ack},
              {"SB", ack},
              {"SB", ack},
              {"SB", "1234567890"},
              {"SB", "1234567890"},
              {"SH", ack},
              {"SB", ack}}},
    Dialogue{"card_at_first_poll",
             with([](Scenario& s) { s.card_after = 0; }),
             {{"SA", ack}, {"SB", "1234567890"}}},
    Dialogue{"card_never",
             with([](Scenario& s) { s.card_after = std::nullopt; }),
             {{"SA", ack}, {"SB", ack}, {"SB", ack}, {"SB", ack}, {"SB", ack}}},
    Dialogue{"reset_ends_a_card_read",
             test_scenario(),
             {{"SA", ack}, {"SB", ack}, {"T", ack}, {"SB", ack}, {"SB", ack}, {"SB", ack}}},
    Dialogue{"keys_cut_to_the_length_asked_for",
             test_scenario(),
             {{"RA7", ack}, {"RD", ack}, {"RD", "1234567"}, {"RI", ack}, {"RD", ack}}},
    Dialogue{"keyboard_lengths",
             test_scenario(),
             {{"RA0", none}, {"RA", none}, {"RA10", none}, {"RA1", ack}, {"RD", ack},
              {"RD", "1"}}},
    Dialogue{"pump_1_enable_and_delivery",
             test_scenario(),
             {{"!C", "("},
              {"!M0001", ack},
              {"!E", ack},
              {"!C", "("},
              {"!C", ")"},
              {"!C", ")"},
              {"!A0001", ack},
              {"!D", ack},
              {"!D", ack},
              {"!D", "54321"},  // 12345 cl, least significant digit first
              {"!D", "54321"},
              {"!I", ack},
              {"!C", "("}}},
    Dialogue{"pump_2_at_once_with_leading_zeros",
             test_scenario(),
             {{"\"C", ")"},
              {"\"M0001", ack},
              {"\"E", ack},
              {"\"C", ")"},
              {"\"A0001", ack},
              {"\"D", "05200"},
              {"\"I", ack}}},
    Dialogue{"pump_already_delivering_starts_once_enabled",
             with([](Scenario& s) { s.pumps[1].start_after = 5; }),
             {{"\"C", ")"}, {"\"E", ack}, {"\"C", ")"}, {"\"D", "05200"}}},
    Dialogue{"delivery_poll_before_delivery",
             test_scenario(),
             {{"!D", ack}, {"!D", ack}, {"!D", ack}, {"!E", ack}, {"!D", ack}}},
    Dialogue{"withdrawn_enabling",
             test_scenario(),
             {{"!E", ack}, {"!L", ack}, {"!C", "("}, {"!C", "("}}},
    Dialogue{"pumps_are_apart",
             test_scenario(),
             {{"!E", ack}, {"\"C", ")"}, {"!C", "("}, {"!C", ")"}, {"\"D", ack}}},
    Dialogue{"never_starting_pump",
             with([](Scenario& s) { s.pumps[0].start_after = std::nullopt; }),
             {{"!E", ack}, {"!C", "("}, {"!C", "("}, {"!C", "("}, {"!L", ack}}},
    Dialogue{"unknown_requests_get_no_answer",
             test_scenario(),
             {{"", none},
              {"W", none},
              {"ZZ", none},
              {"VV", none},
              {"SX", none},
              {"!", none},
              {"!X", none},
              {"!M01", none},
              {"!M00x1", none},
              {"#C", none}}}
};
INSTANTIATE_TEST_SUITE_P(
    Requests, TerminalDialogue, ::testing::ValuesIn(kRequestsTerminalDialogueCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalShows, DisplayTextsAndClock) {
  Terminal terminal(test_scenario());
  EXPECT_EQ(terminal.answer("P* Display superiore*").shown,
            "upper display \"* Display superiore*\"");
  EXPECT_EQ(terminal.answer("QOK                  ").shown,
            "lower display \"OK                  \"");
  // X carries the new time and Y puts it into effect, so the text shown at Y is the one remembered
  // from here.
  terminal.answer("X0112310193");
  EXPECT_EQ(terminal.answer("Y").shown, "clock set to \"0112310193\"");
}

TEST(HasArrived, CountsPollsAfterTheWait) {
  // The rule is polls > wait: with a wait of 2, the second poll is too early and the third
  // succeeds. A wait of 0 succeeds at the first poll, and an empty wait does not succeed even
  // after a million.
  EXPECT_FALSE(has_arrived(2, 2));
  EXPECT_TRUE(has_arrived(2, 3));
  EXPECT_TRUE(has_arrived(0, 1));
  EXPECT_FALSE(has_arrived(std::nullopt, 1000000));
}

}  // namespace
}  // namespace sim
