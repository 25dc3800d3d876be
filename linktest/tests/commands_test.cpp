// The terminal commands against a scripted terminal on a fake line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "commands.h"
#include "link_state.h"
#include "port.h"
#include "tests/fake_line.h"
#include "trace.h"

namespace {

using Script = std::map<std::string, std::vector<std::optional<std::string>>>;
using Requests = std::vector<std::string>;
// Stands in a script for one request that gets no reply, so that a later repeat can still be
// answered.
const std::nullopt_t silence = std::nullopt;

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Line and clock are new objects in each test, so they must be bound again before a command
    // runs.
    link_bind(line, clock);
  }
  // Applies to all tests built on this fixture: a malformed frame fails the test even if the
  // results were right.
  void TearDown() override { EXPECT_TRUE(terminal.malformed.empty()); }

  // The order matters: the line is built on the clock and the terminal on the line, so each must
  // be declared after the one it uses.
  FakeClock clock;
  FakeLine line{clock};
  ScriptedTerminal terminal{line};
  // The starting text shows whether a command wrote to its output buffer or left it alone.
  char text[100] = "untouched";
};

// Every command with its port and terminal, so that argument checks can be tabled.
using Command = std::function<std::int16_t(std::int16_t port, std::int16_t terminal)>;

// The buffers are static because the lambdas are called after this function has returned. The
// clock text is copied again before each call, as cmd_set_clock takes a writable buffer. The entry
// with key length 0 has a bad argument of its own, which must not hide a bad port or terminal.
std::vector<std::pair<const char*, Command>> all_commands() {
  static char out[100];
  static char clock_text[20];
  return {
      {"link_init", [](auto p, auto t) { return cmd_link_init(p, t, out); }},
      {"status", [](auto p, auto t) { return cmd_status(p, t, out); }},
      {"reset", [](auto p, auto t) { return cmd_reset(p, t); }},
      {"set_clock",
       [](auto p, auto t) {
         std::strcpy(clock_text, "0112310193");
         return cmd_set_clock(p, t, clock_text);
       }},
      {"display_upper", [](auto p, auto t) { return cmd_display_upper(p, t, "x"); }},
      {"display_lower", [](auto p, auto t) { return cmd_display_lower(p, t, "x"); }},
      {"read_card", [](auto p, auto t) { return cmd_read_card(p, t, 1, out); }},
      {"read_keys", [](auto p, auto t) { return cmd_read_keys(p, t, 1, 7, out); }},
      {"read_keys_bad_length", [](auto p, auto t) { return cmd_read_keys(p, t, 1, 0, out); }},
      {"pump_enable", [](auto p, auto t) { return cmd_pump_enable(p, t, 1, 1); }},
      {"delivery_end", [](auto p, auto t) { return cmd_delivery_end(p, t, 1, 1, out); }},
  };
}

TEST_F(CommandsTest, PortThenTerminalAreCheckedBeforeAnythingIsSent) {
  struct Target {
    std::int16_t port, terminal, result;
  };
  // Ports 1 and 2 and terminals 1 to 15 are valid. The pairs {3, 99} and {-1, 0} are wrong in both
  // values and must give -1, which fixes the order of the two checks.
  const Target targets[] = {{0, 1, -1}, {3, 1, -1}, {3, 99, -1}, {-1, 0, -1},
                            {1, 0, -2}, {2, 16, -2}, {1, -5, -2}};
  for (const auto& [name, command] : all_commands())
    for (const Target& target : targets)
      EXPECT_EQ(command(target.port, target.terminal), target.result)
          << name << " port " << target.port << " terminal " << target.terminal;
  // No line function was called at all, so a refused command does not even touch the port.
  EXPECT_EQ(line.functions, "");
}

TEST_F(CommandsTest, KeyboardLengthIsCheckedAfterPortAndTerminal) {
  // The valid lengths are 1 to 9. These values lie on both sides, and port and terminal are right,
  // so -5 can come from the length alone.
  for (std::int16_t length : {0, 10, -1, 100})
    EXPECT_EQ(cmd_read_keys(1, 1, 60, length, text), -5) << "length " << length;
  EXPECT_EQ(cmd_read_keys(3, 1, 60, 0, text), -1);
  EXPECT_EQ(cmd_read_keys(1, 0, 60, 10, text), -2);
  EXPECT_EQ(line.functions, "");
  EXPECT_STREQ(text, "untouched");
}

TEST_F(CommandsTest, TerminalNumberGivesTheAddressAndPortTheIndex) {
  // The address is the terminal number added to '0': 0x30 + 15 = 0x3F, which is '?'.
  ScriptedTerminal fifteen(line, '?');
  fifteen.answer("T", {ack});
  EXPECT_EQ(cmd_reset(2, 15), 0);
  EXPECT_EQ(fifteen.requests, Requests{"T"});
  // Compares with a list of the same length filled with 1, so each recorded call must have used
  // index 1 for port 2.
  EXPECT_EQ(line.ports, std::vector<std::uint16_t>(line.ports.size(), 1));
}

// One command run against one script: the result, the requests, the text out.
struct Case {
  // The script lists the replies to each request in turn. The last one goes on answering repeats,
  // and a request without an entry stays unanswered. The default for `out` makes a case that names
  // no output also check that nothing was written.
  const char* name;
  std::function<std::int16_t(char* out)> run;
  Script script;
  std::int16_t result;
  Requests requests;
  const char* out = "untouched";
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandCaseTest : public CommandsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CommandCaseTest, ResultRequestsAndOutput) {
  const Case& c = GetParam();
  // The script has to be in place before the command runs, because the replies come while it is
  // running.
  terminal.answer_all(c.script);
  EXPECT_EQ(c.run(text), c.result);
  EXPECT_EQ(terminal.requests, c.requests);
  EXPECT_STREQ(text, c.out);
}

std::string name_of(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

auto link_init = [](char* out) { return cmd_link_init(1, 1, out); };
auto status = [](char* out) { return cmd_status(1, 1, out); };
// Written as two literals because a hex escape takes as many digits as follow: "\x110" would be
// read as a single escape.
const std::string link_ok("\x11" "0");

// Silence makes link_init repeat Z up to 60 times, but a reply of any kind ends the repeats. After
// 0x11, anything but '0' gives -4 and V is not sent; a reply without 0x11 gives -3. Status text
// has five digits per character, bit 0 first: 0x40, 0x41, 0x43 and 0x5F give 00000, 10000, 11000
// and 11111. The higher bits are ignored, so 0x03 gives 11000 just as 0x43 does.
const CommandCaseTest::ParamType kLinkAndStatusCommandCaseTestCases[] = {
    Case{"SilentTerminalGets60Z", link_init, {}, -3, Requests(60, "Z")},
    Case{"AnswerOnTheThirdZ", link_init,
         {{"Z", {silence, silence, link_ok}}, {"V", {"\x40\x41\x43\x5F"}}}, 0,
         {"Z", "Z", "Z", "V"}, "00000100001100011111"},
    Case{"LinkNotReadyIsMinus4WithoutV", link_init, {{"Z", {"\x11" "1"}}}, -4, {"Z"}},
    Case{"LinkReplyOfOneCharacter", link_init, {{"Z", {"\x11"}}}, -4, {"Z"}},
    Case{"ZAnsweredWithAckIsNoRetry", link_init, {{"Z", {ack}}}, -3, {"Z"}},
    Case{"ZAnsweredOtherwise", link_init, {{"Z", {"\x12" "0"}}}, -3, {"Z"}},
    Case{"VUnanswered", link_init, {{"Z", {link_ok}}}, -3, {"Z", "V"}},
    // A reply of another shape is the late answer to another request.
    Case{"VAnsweredWithAck", link_init, {{"Z", {link_ok}}, {"V", {ack}}}, -3, {"Z", "V"}},
    Case{"Status", status, {{"V", {"\x40\x41\x43\x5F"}}}, 0, {"V"}, "00000100001100011111"},
    Case{"StatusUnanswered", status, {}, -3, {"V"}},
    Case{"StatusReplyShort", status, {{"V", {"\x5F\x41"}}}, -3, {"V"}},
    Case{"StatusAnsweredWithTheLinkReply", status, {{"V", {link_ok}}}, -3, {"V"}},
    // Only bits 0..4 are the status: the others may be anything, an ETX
    // among the first bytes of a frame included.
    Case{"StatusCharactersNotOffsetBy0x40", status, {{"V", {"\x03\x41\x42\x1F"}}}, 0, {"V"},
         "11000100000100011111"},
    Case{"StatusEndingInAnEtx", status, {{"V", {"\x41\x42\x43\x03"}}}, 0, {"V"},
         "10000010001100011000"},
    Case{"StatusCharactersWithBit6Clear", status, {{"V", {"\x40\x41\x03\x5F"}}}, 0, {"V"},
         "00000100001100011111"},
    Case{"StatusCharactersUpTo0x7F", status, {{"V", {"\x7F\x60\x40\x41"}}}, 0, {"V"},
         "11111000000000010000"},
    Case{"LinkStatusNotOffsetBy0x40", link_init, {{"Z", {link_ok}}, {"V", {"\x03\x41\x42\x1F"}}},
         0, {"Z", "V"}, "11000100000100011111"},
    // Not four characters: the late reply to another request.
    Case{"StatusAnsweredWithAVolume", status, {{"V", {"54321"}}}, -3, {"V"}},
    Case{"StatusOfFiveCharacters", status, {{"V", {"\x40\x41\x43\x5F\x40"}}}, -3, {"V"}},
    Case{"LinkStatusAnsweredWithAVolume", link_init, {{"Z", {link_ok}}, {"V", {"54321"}}}, -3,
         {"Z", "V"}},
    Case{"StatusAnsweredWithAPumpStatus", status, {{"V", {"("}}}, -3, {"V"}}
};
INSTANTIATE_TEST_SUITE_P(
    LinkAndStatus, CommandCaseTest, ::testing::ValuesIn(kLinkAndStatusCommandCaseTestCases),
    name_of);

auto reset = [](char*) { return cmd_reset(1, 1); };
// Returns a closure that keeps the pointer, so `given` must be a literal or live as long. The copy
// is made afresh in each run and has to fit 20 bytes including the final NUL.
auto set_clock = [](const char* given) {
  return [given](char*) {
    char clock_text[20];
    std::strcpy(clock_text, given);
    return cmd_set_clock(1, 1, clock_text);
  };
};
auto upper = [](const char* shown) { return [shown](char*) { return cmd_display_upper(1, 1, shown); }; };
auto lower = [](const char* shown) { return [shown](char*) { return cmd_display_lower(1, 1, shown); }; };

// Reset is the exception here: it returns 0 even when the terminal is silent. The clock needs both
// requests acknowledged, and a failed X stops it before Y. Display texts are cut at 20 characters
// after the command letter, so "12345678901234567890abc" is sent without "abc".
const CommandCaseTest::ParamType kResetClockDisplaysCommandCaseTestCases[] = {
    Case{"ResetToSilentTerminal", reset, {}, 0, {"T"}},
    Case{"ResetAcknowledged", reset, {{"T", {ack}}}, 0, {"T"}},
    Case{"Clock", set_clock("0112310193"), {{"X0112310193", {ack}}, {"Y", {ack}}}, 0,
         {"X0112310193", "Y"}},
    Case{"ClockXNotAcknowledged", set_clock("0112310193"), {{"X0112310193", {"?"}}}, -3,
         {"X0112310193"}},
    Case{"ClockYUnanswered", set_clock("0112310193"), {{"X0112310193", {ack}}}, -3,
         {"X0112310193", "Y"}},
    // 'X' and 11 characters reach the limit of 12: no frame is completed.
    Case{"ClockOf11Characters", set_clock("01123101930"), {}, -3, {}},
    Case{"ClockLongerIsCutTo11", set_clock("0112310193012345"), {}, -3, {}},
    Case{"Upper19Characters", upper("Fine  pompa 300 sec"), {{"PFine  pompa 300 sec", {ack}}}, 0,
         {"PFine  pompa 300 sec"}},
    Case{"Upper20Characters", upper("* Display superiore*"), {{"P* Display superiore*", {ack}}},
         0, {"P* Display superiore*"}},
    Case{"UpperLongerIsCutTo20", upper("12345678901234567890abc"),
         {{"P12345678901234567890", {ack}}}, 0, {"P12345678901234567890"}},
    Case{"UpperNotAcknowledged", upper("x"), {{"Px", {"\x15"}}}, -3, {"Px"}},
    Case{"Lower", lower("*Display inferiore *"), {{"Q*Display inferiore *", {ack}}}, 0,
         {"Q*Display inferiore *"}},
    Case{"LowerUnanswered", lower("OK"), {}, -3, {"QOK"}}
};
INSTANTIATE_TEST_SUITE_P(
    ResetClockDisplays, CommandCaseTest, ::testing::ValuesIn(kResetClockDisplaysCommandCaseTestCases),
    name_of);

// A request answered with a reply it cannot have (the late answer to an
// earlier request), and another late reply 250 ms behind it. The command
// fails, the line counts as answering late, and the next request goes out
// only once the line has been quiet for 300 ms: it gets its own answer, not
// the late one.
struct OutOfStepCase {
  const char* name;
  std::function<std::int16_t()> run;
  Script script;       // the requests answered as they should be
  std::string struck;  // the request answered out of step
  std::string reply;   // what it is answered with
};

void PrintTo(const OutOfStepCase& c, std::ostream* os) { *os << c.name; }

class OutOfStepReply : public CommandsTest, public ::testing::WithParamInterface<OutOfStepCase> {};

TEST_P(OutOfStepReply, MarksTheLineLateAndWaitsForQuietBeforeTheNextRequest) {
  const OutOfStepCase& c = GetParam();
  Script script = c.script;
  const std::string all_clear = "\x40\x40\x40\x40";
  // V is always scripted, because the status command at the end of the test needs a proper answer.
  script["V"] = {all_clear};
  script[c.struck] = {c.reply};
  // When V is the struck request, the line above has replaced its list. The good status is added
  // behind the wrong reply, so the first V gets the wrong one and the second V the good one.
  if (c.struck == "V") script["V"].push_back(all_clear);
  terminal.answer_all(script);
  // Would read as twenty ones if it were taken for the answer to the next request, while the
  // proper answer reads as twenty zeros.
  const std::string late_status = reply_frame('1', "\x5F\x5F\x5F\x5F");
  std::int32_t struck_at = -1, status_at = -1;
  // The scripted handler is kept and called first from the new one. It records the request and
  // queues the normal reply, and the checks on requests.back() rely on that.
  const auto scripted = line.on_request;
  line.on_request = [&](const std::string& frame) {
    scripted(frame);
    // The test for a negative time lets this happen once, so a second V in the status case does
    // not queue another late reply.
    if (terminal.requests.back() == c.struck && struck_at < 0) {
      struck_at = clock.now;
      line.queue(late_status, 250);
    }
    // Overwritten at each V, so in the end it holds the time of the last one, sent by the status
    // command below.
    if (terminal.requests.back() == "V") status_at = clock.now;
  };
  EXPECT_EQ(c.run(), -3);
  EXPECT_TRUE(link_state().late_replies_seen);
  EXPECT_EQ(terminal.requests.back(), c.struck);
  // Checked before the next command, so the failing command itself must have taken the late reply
  // off the line.
  EXPECT_TRUE(line.incoming.empty()) << "the late reply is still on the line";

  char bits[21] = "";
  EXPECT_EQ(cmd_status(1, 1, bits), 0);
  EXPECT_STREQ(bits, "00000000000000000000");
  // The reply, 250 ms to the late one, and 300 ms of quiet after it.
  EXPECT_GE(status_at - struck_at, 250 + 300);
}

// Both clock requests are acknowledged here; the test then replaces the entry of the struck one.
const Script clock_acked = {{"X0112310193", {ack}}, {"Y", {ack}}};
auto run_clock = [] {
  char clock_text[20] = "0112310193";
  return cmd_set_clock(1, 1, clock_text);
};

// Each wrong reply has the form of an answer to some other request: five volume digits, four
// status characters, the link reply or a pump status. None of them may pass for an
// acknowledgement, and the volume may not pass for a status.
const OutOfStepReply::ParamType kAckRequiredOutOfStepReplyCases[] = {
    OutOfStepCase{"UpperDisplay", [] { return cmd_display_upper(1, 1, "x"); }, {}, "Px", "54321"},
    OutOfStepCase{"LowerDisplay", [] { return cmd_display_lower(1, 1, "x"); }, {}, "Qx",
                  "\x40\x41\x43\x5F"},
    OutOfStepCase{"ClockFirstRequest", run_clock, clock_acked, "X0112310193", "\x11" "0"},
    OutOfStepCase{"ClockSecondRequest", run_clock, clock_acked, "Y", "("},
    OutOfStepCase{"StatusGivenAVolume", [] {
                    static char bits[21];
                    return cmd_status(1, 1, bits);
                  }, {}, "V",
                  "54321"}
};
INSTANTIATE_TEST_SUITE_P(
    AckRequired, OutOfStepReply, ::testing::ValuesIn(kAckRequiredOutOfStepReplyCases),
    [](const auto& info) { return std::string(info.param.name); });

auto card = [](char* out) { return cmd_read_card(1, 1, 2, out); };
auto keys = [](std::int16_t length) {
  return [length](char* out) { return cmd_read_keys(1, 1, 2, length, out); };
};
// 40 characters, three more than the command stores; the XYZ at the end must be missing from the
// result.
const std::string track_40 = "4999123456789012=25121010000000000000XYZ";

// The start request must be acknowledged before polling begins, and an acknowledgement to a poll
// means "nothing yet". The end request follows as soon as data arrives, and the data stays in the
// buffer even if that request fails and the result is -3. Keys are cut to the length asked for: 7
// of "123456789" leaves "1234567".
const CommandCaseTest::ParamType kCardAndKeyboardCommandCaseTestCases[] = {
    Case{"CardAfterTwoPolls", card,
         {{"SA", {ack}}, {"SB", {ack, ack, "123=45"}}, {"SH", {ack}}}, 0,
         {"SA", "SB", "SB", "SB", "SH"}, "123=45"},
    Case{"TrackCutTo37", card, {{"SA", {ack}}, {"SB", {track_40}}, {"SH", {ack}}}, 0,
         {"SA", "SB", "SH"}, "4999123456789012=25121010000000000000"},
    Case{"CardStartNotAcknowledged", card, {{"SA", {"N"}}}, -3, {"SA"}},
    Case{"CardPollUnanswered", card, {{"SA", {ack}}}, -3, {"SA", "SB"}},
    // The track data is stored even though the end request fails.
    Case{"CardEndUnanswered", card, {{"SA", {ack}}, {"SB", {"77"}}}, -3, {"SA", "SB", "SH"},
         "77"},
    Case{"KeysAfterOnePoll", keys(7),
         {{"RA7", {ack}}, {"RD", {ack, "123456789"}}, {"RI", {ack}}}, 0,
         {"RA7", "RD", "RD", "RI"}, "1234567"},
    Case{"KeysLengthOne", keys(1), {{"RA1", {ack}}, {"RD", {"9"}}, {"RI", {ack}}}, 0,
         {"RA1", "RD", "RI"}, "9"},
    Case{"KeysEndNotAcknowledged", keys(9), {{"RA9", {ack}}, {"RD", {"12"}}, {"RI", {"x"}}},
         -3, {"RA9", "RD", "RI"}, "12"},
    Case{"KeysStartUnanswered", keys(7), {}, -3, {"RA7"}},
    Case{"KeysPollUnanswered", keys(7), {{"RA7", {ack}}}, -3, {"RA7", "RD"}}
};
INSTANTIATE_TEST_SUITE_P(
    CardAndKeyboard, CommandCaseTest, ::testing::ValuesIn(kCardAndKeyboardCommandCaseTestCases),
    name_of);

auto enable = [](std::int16_t pump) { return [pump](char*) { return cmd_pump_enable(1, 1, pump, 2); }; };
// For a status that stops the command at once: !C must be the one request sent, so the pump is
// neither set up nor enabled.
Case pump_status_case(const char* name, const std::string& status, std::int16_t result) {
  return Case{name, enable(1), {{"!C", {status}}}, result, {"!C"}};
}
// The three replies to !C are the check before enabling, one poll that finds the pump not started,
// and the poll that finds it started.
const Script pump_goes_on = {{"!C", {"(", "(", ")"}}, {"!M0001", {ack}}, {"!E", {ack}},
                             {"!A0001", {ack}}};

// The first status decides: '(' and ')' go on, while '8' and ',' give -7, '0' gives -6, a blank
// -5, '*' -8 and an acknowledgement -3. An acknowledgement during the later polls means "not yet"
// instead. Pump 2 uses '"' where pump 1 uses '!'. The steps M, E, polling and A each have a case
// that fails there and shows that nothing is sent afterwards.
const CommandCaseTest::ParamType kPumpEnableCommandCaseTestCases[] = {
    Case{"ReadyPumpStarts", enable(1), pump_goes_on, 0,
         {"!C", "!M0001", "!E", "!C", "!C", "!A0001"}},
    Case{"CloseParenthesisGoesOnToo", enable(2),
         {{"\"C", {")"}}, {"\"M0001", {ack}}, {"\"E", {ack}}, {"\"A0001", {ack}}}, 0,
         {"\"C", "\"M0001", "\"E", "\"C", "\"A0001"}},
    Case{"AckWhilePollingMeansNotYet", enable(1),
         {{"!C", {"(", ack, ")"}}, {"!M0001", {ack}}, {"!E", {ack}}, {"!A0001", {ack}}}, 0,
         {"!C", "!M0001", "!E", "!C", "!C", "!A0001"}},
    pump_status_case("Eight", "8", -7), pump_status_case("Zero", "0", -6),
    pump_status_case("Blank", " ", -5), pump_status_case("Comma", ",", -7),
    pump_status_case("Star", "*", -8), pump_status_case("Ack", ack, -3),
    Case{"StatusUnanswered", enable(1), {}, -3, {"!C"}},
    Case{"MNotAcknowledged", enable(1), {{"!C", {"("}}, {"!M0001", {"?"}}}, -3,
         {"!C", "!M0001"}},
    Case{"ENotAcknowledged", enable(1), {{"!C", {"("}}, {"!M0001", {ack}}}, -3,
         {"!C", "!M0001", "!E"}},
    Case{"PollUnanswered", enable(1), {{"!C", {"(", silence}}, {"!M0001", {ack}}, {"!E", {ack}}},
         -3, {"!C", "!M0001", "!E", "!C"}},
    Case{"ANotAcknowledged", enable(1), {{"!C", {"(", ")"}}, {"!M0001", {ack}}, {"!E", {ack}}},
         -3, {"!C", "!M0001", "!E", "!C", "!A0001"}}
};
INSTANTIATE_TEST_SUITE_P(
    PumpEnable, CommandCaseTest, ::testing::ValuesIn(kPumpEnableCommandCaseTestCases),
    name_of);

auto delivery = [](std::int16_t pump) {
  return [pump](char* out) { return cmd_delivery_end(1, 1, pump, 2, out); };
};

const CommandCaseTest::ParamType kDeliveryEndCommandCaseTestCases[] = {
    Case{"VolumeDigitsReversed", delivery(1), {{"!D", {ack, ack, "54321"}}, {"!I", {ack}}}, 0,
         {"!D", "!D", "!D", "!I"}, "12345"},
    Case{"OnlyFiveDigitsAreRead", delivery(2), {{"\"D", {"0520099"}}, {"\"I", {ack}}}, 0,
         {"\"D", "\"I"}, "00250"},
    // Not five digits: the late answer to another request; 'I' is not sent.
    Case{"ShortVolumeReplyFails", delivery(1), {{"!D", {"543"}}, {"!I", {ack}}}, -3, {"!D"}},
    Case{"PumpStatusForAVolumeFails", delivery(1), {{"!D", {"0000("}}, {"!I", {ack}}}, -3,
         {"!D"}},
    Case{"PollUnanswered", delivery(1), {}, -3, {"!D"}},
    Case{"EndNotAcknowledged", delivery(1), {{"!D", {"54321"}}}, -3, {"!D", "!I"}, "12345"}
};
INSTANTIATE_TEST_SUITE_P(
    DeliveryEnd, CommandCaseTest, ::testing::ValuesIn(kDeliveryEndCommandCaseTestCases),
    name_of);

// Polling deadlines, on a clock that moves 1 ms per status poll.
class DeadlineTest : public CommandsTest {
 protected:
  // Every request of the polling loop is the same; the last one decides.
  void expect_polled_until_deadline(const Requests& before, const std::string& poll,
                                    const Requests& after) {
    // Demands more than ten polls and also keeps the iterator sums below inside the list, so it
    // has to come first and has to be an ASSERT.
    ASSERT_GT(terminal.requests.size(), before.size() + after.size() + 10);
    EXPECT_EQ(Requests(terminal.requests.begin(), terminal.requests.begin() + before.size()), before);
    EXPECT_EQ(Requests(terminal.requests.end() - after.size(), terminal.requests.end()), after);
    for (auto r = terminal.requests.begin() + before.size(); r != terminal.requests.end() - after.size(); ++r)
      ASSERT_EQ(*r, poll) << "request " << (r - terminal.requests.begin() + 1);
    // 2000 ms is the 2-second limit the callers pass: giving up sooner is a failure.
    EXPECT_GE(clock.now, 2000);
  }
};

// Each polling command against a terminal that never gets ready, with a
// 2-second deadline: -4, the requests before, the polls, those after.
struct DeadlineCase {
  const char* name;
  std::function<std::int16_t(char* out)> run;
  Script script;
  std::int16_t result;
  Requests before;
  std::string poll;
  Requests after;
  // Checked when true. False makes no statement about the buffer.
  bool text_untouched;
};

void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.name; }

class PollingDeadline : public DeadlineTest, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(PollingDeadline, PollsUntilTheDeadlineThenWindsUp) {
  const DeadlineCase& c = GetParam();
  terminal.answer_all(c.script);
  EXPECT_EQ(c.run(text), c.result);
  expect_polled_until_deadline(c.before, c.poll, c.after);
  if (c.text_untouched) {
    EXPECT_STREQ(text, "untouched");
  }
}

// An acknowledgement to each poll, or a '(' from the pump, means "not yet" for ever. At the
// deadline the card and delivery commands just return, while the keyboard sends RI and the pump L
// to withdraw what they started. The result is -4 if that last request is acknowledged.
const PollingDeadline::ParamType kTimeOutsPollingDeadlineCases[] = {
    DeadlineCase{"CardSendsNothingMore", [](char* out) { return cmd_read_card(1, 1, 2, out); },
                 {{"SA", {ack}}, {"SB", {ack}}}, -4, {"SA"}, "SB", {}, true},
    DeadlineCase{"KeyboardSendsRI", [](char* out) { return cmd_read_keys(1, 1, 2, 7, out); },
                 {{"RA7", {ack}}, {"RD", {ack}}, {"RI", {ack}}}, -4, {"RA7"}, "RD", {"RI"}, false},
    DeadlineCase{"PumpSendsL", [](char*) { return cmd_pump_enable(1, 1, 1, 2); },
                 {{"!C", {"("}}, {"!M0001", {ack}}, {"!E", {ack}}, {"!L", {ack}}}, -4,
                 {"!C", "!M0001", "!E"}, "!C", {"!L"}, false},
    DeadlineCase{"DeliverySendsNothingMore", [](char* out) { return cmd_delivery_end(1, 1, 1, 2, out); },
                 {{"!D", {ack}}}, -4, {}, "!D", {}, true}
};
INSTANTIATE_TEST_SUITE_P(
    TimeOuts, PollingDeadline, ::testing::ValuesIn(kTimeOutsPollingDeadlineCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeadlineTest, KeyboardTimeOutRIOtherwiseAnsweredIsMinus3) {
  terminal.answer_all({{"RA7", {ack}}, {"RD", {ack}}, {"RI", {"x"}}});
  EXPECT_EQ(cmd_read_keys(1, 1, 2, 7, text), -3);
  // The rest of the script stays in force; the recorded requests are cleared so that the list
  // describes the second run alone.
  terminal.requests.clear();
  terminal.answer("RI", {silence});
  EXPECT_EQ(cmd_read_keys(1, 1, 2, 7, text), -3);
  EXPECT_EQ(terminal.requests.back(), "RI");
}

TEST_F(DeadlineTest, PumpTimeOutLUnansweredIsMinus3) {
  // !L has no entry, so the request that withdraws the enabling is unanswered and -3 takes the
  // place of the time-out's -4.
  terminal.answer_all({{"!C", {"("}}, {"!M0001", {ack}}, {"!E", {ack}}});
  EXPECT_EQ(cmd_pump_enable(1, 1, 1, 2), -3);
  EXPECT_EQ(terminal.requests.back(), "!L");
}

TEST_F(DeadlineTest, LoopEndsOnlyBetweenTransactions) {
  terminal.answer_all({{"!D", {ack}}});
  clock.now = 100;
  EXPECT_EQ(cmd_delivery_end(1, 1, 1, 0, text), -4);  // deadline now: passed before any poll
  EXPECT_TRUE(terminal.requests.empty());
}

struct BitsCase {
  std::string data;
  const char* bits;
};

// The status characters in hex: "40_41_43_5F".
std::string hex_name(const std::string& data) {
  // A test name cannot be empty, so the case without characters needs a word of its own.
  if (data.empty()) return "NoCharacters";
  std::string name;
  // unsigned char keeps a byte above 0x7F from being sign-extended, which would give more than two
  // hex digits and overrun the name buffer's intended form.
  for (unsigned char c : data) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", c);
    name += (name.empty() ? "" : "_") + std::string(hex);
  }
  return name;
}

void PrintTo(const BitsCase& c, std::ostream* os) { *os << hex_name(c.data); }

class StatusBitsTest : public ::testing::TestWithParam<BitsCase> {};

TEST_P(StatusBitsTest, FiveBitsPerCharacterFromBit0) {
  // Twenty digits and the final NUL.
  char out[21];
  status_bit_text(GetParam().data.c_str(), out);
  EXPECT_STREQ(out, GetParam().bits);
}

// Exactly four characters count: the fifth, 0x7F, is ignored, and missing ones are filled with
// zeros. 0x35 has bits 0, 2 and 4 set among its lowest five and gives 10101; 0x2A has bits 1 and 3
// and gives 01010.
const StatusBitsTest::ParamType kBitsStatusBitsTestCases[] = {
    BitsCase{"\x40\x41\x43\x5F", "00000" "10000" "11000" "11111"},
    BitsCase{"\x7F\x60\x35\x2A\x7F", "11111" "00000" "10101" "01010"},
    BitsCase{"\x5F", "11111" "00000" "00000" "00000"},
    BitsCase{"", "00000" "00000" "00000" "00000"}
};
INSTANTIATE_TEST_SUITE_P(
    Bits, StatusBitsTest, ::testing::ValuesIn(kBitsStatusBitsTestCases),
    [](const auto& info) { return hex_name(info.param.data); });

}  // namespace
