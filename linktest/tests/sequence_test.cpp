// The whole test sequence in-process: its screen texts byte for byte, its key
// waits, and the requests it makes of the terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <streambuf>

#include "link_state.h"
#include "port.h"
#include "sequence.h"
#include "tests/fake_line.h"
#include "trace.h"

namespace {

using Script = std::map<std::string, std::vector<std::optional<std::string>>>;

// Output that the operator sees only once it is flushed.
class ScreenBuffer final : public std::streambuf {
 public:
  std::string shown;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    // Handing back the character reports success; a return of eof would put the stream into a
    // failed state.
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    // A flush of the stream ends up here. Text that was not flushed stays in pending_ and is
    // missing from shown, so a prompt left unflushed before a key wait makes the tests fail.
    shown += pending_;
    pending_.clear();
    return 0;
  }

 private:
  std::string pending_;
};

// Records what was on the screen at every key wait.
class Keys final : public KeyWait {
 public:
  explicit Keys(const ScreenBuffer& screen) : screen_(screen) {}
  // The whole screen text so far is copied, so later output does not alter an earlier entry.
  void wait_key() override { screen_at_wait.push_back(screen_.shown); }
  std::vector<std::string> screen_at_wait;

 private:
  const ScreenBuffer& screen_;
};

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link state is shared by all tests in the program, so it must point at this test's own
    // line and clock before anything is sent.
    link_bind(line, clock);
  }

  int run() { return run_sequence(out, keys, problems); }

  // Members are built in this order, and later ones are given earlier ones: line needs clock,
  // terminal needs line, out and keys need screen. Keep each below what it uses.
  FakeClock clock;
  FakeLine line{clock};
  ScriptedTerminal terminal{line};
  ScreenBuffer screen;
  std::ostream out{&screen};
  Keys keys{screen};
  std::ostringstream problems;
};

// The screen shows five bits of each character, lowest bit first: 40 gives 00000, 41 gives 10000,
// 43 gives 11000 and 5F gives 11111, together 00000100001100011111.
const std::string status_reply = "\x40\x41\x43\x5F";

// Maps a request to its replies in turn. The last reply also serves further requests: V is sent
// twice and has one entry. Two acknowledgements before the data make the sequence ask for SB three
// times. Volume digits arrive in reverse, so 54321 is shown as 12345 and 05200 as 00250.
const Script working_terminal = {
    {"Z", {"\x11" "0"}},
    {"V", {status_reply}},
    {"X0112310193", {ack}},
    {"Y", {ack}},
    {"P* Display superiore*", {ack}},
    {"Q*Display inferiore *", {ack}},
    {"PLettura scheda 60sec", {ack}},
    {"SA", {ack}},
    {"SB", {ack, ack, "1234567890123456=2512"}},
    {"SH", {ack}},
    {"PTastier.7car. 60 sec", {ack}},
    {"RA7", {ack}},
    {"RD", {ack, "1234567"}},
    {"RI", {ack}},
    {"PAbil.pompa 1 300 sec", {ack}},
    {"!C", {"(", "(", ")"}},
    {"!M0001", {ack}},
    {"!E", {ack}},
    {"!A0001", {ack}},
    {"PFine  pompa 300 sec", {ack}},
    {"!D", {ack, "54321"}},
    {"!I", {ack}},
    {"PAbil.pompa 2 300 sec", {ack}},
    {"\"C", {")"}},
    {"\"M0001", {ack}},
    {"\"E", {ack}},
    {"\"A0001", {ack}},
    {"PFine pompa 2 300 sec", {ack}},
    {"\"D", {"05200"}},
    {"\"I", {ack}},
    {"PFine prova Marbolin!", {ack}},
    {"QOK                  ", {ack}},
    {"T", {ack}},
};

// Ends just before the result of the port initialisation, so the same text opens both the good and
// the failed runs.
const char* const opening =
    "\nPremi un tasto per partire !"
    "\nProgramma per provare collegamento MARBOLIN "
    "\n**************************************************"
    "\nInizializzazione porta seriale **************";

// Expected in every run that gets past the port initialisation. The line "Reset terminale OK"
// appears even when the reset was not acknowledged.
const char* const closing =
    "\nReset terminale ******************"
    "\nReset terminale OK"
    "\nFine programma per provare collegamento MARBOLIN"
    "\n**************************************************";

// This is a std::string so that literals can be joined to it with +. It must stay above
// working_session_screen, which is built from it at start-up in order of definition.
const std::string pause = "\nPremi un tasto per continuare !";

// The Decodificato line is the track with the key applied: 1 (31) with key digit 3 gives 2 (32),
// and 8 (38) with 6 gives > (3E). Two places break the usual pattern: pump 2 reports "Abilitazione
// erogatore 2 OK", and the closing message has no result line when it succeeds.
const std::string working_session_screen =
            std::string(opening) +
                "\nFunzione OK"
                "\nInizializzazione collegamento *************"
                "\nFunzione OK"
                "\nStato sistema 00000100001100011111"
                "\nRichiesta stato del sistema *************"
                "\nFunzione OK"
                "\nStato sistema 00000100001100011111"
                "\nAggiornamento dell'orologio ***"
                "\nFunzione OK" + pause +
                "\nVisualizzazione messaggio display superiore ***"
                "\nFunzione OK" + pause +
                "\nVisualizzazione messaggio display inferiore ***"
                "\nFunzione OK" + pause +
                "\nLettura scheda magnetica 60 secondi timeout ***"
                "\nFunzione OK"
                "\nTraccia 2   :1234567890123456=2512"
                "\nDecodificato:2375075><3422345?1554" + pause +
                "\nLettura tastiera, 7 char,  60 secondi timeout ***********"
                "\nFunzione OK"
                "\nDati letti:1234567" + pause +
                "\nAbilitazione erogatore 1,300 secondi timeout per inizio ****"
                "\nFunzione OK"
                "\nFine erogazione pompa 1, 300 secondi timeout per fine erog **"
                "\nFunzione OK"
                "\nVolume erogato in centilitri:12345" + pause +
                "\nAbilitazione erogatore 2, 300 secondi timeout per inizio ****"
                "\nAbilitazione erogatore 2 OK"
                "\nFine erogazione pompa 2, 300 secondi timeout per fine erog **"
                "\nFunzione OK"
                "\nVolume erogato in centilitri:00250" + pause +
                "\nMessaggio fine prova al Marbolin ***" + pause + closing;

TEST_F(SequenceTest, CompleteSuccessfulSession) {
  terminal.answer_all(working_terminal);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(screen.shown, working_session_screen);
  EXPECT_EQ(problems.str(), "");
  EXPECT_TRUE(terminal.malformed.empty());
}

// What comes back on the line after the reset request; nothing: silence.
struct ResetCase {
  const char* name;
  std::optional<std::string> reply;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

// SequenceTest is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ResetNotAcknowledged : public SequenceTest, public ::testing::WithParamInterface<ResetCase> {};

// The screen says the reset is done, as ever; the exit code and standard
// error say it was not.
TEST_P(ResetNotAcknowledged, ScreenUnchangedExitCode1AndOneLineOnStandardError) {
  Script script = working_terminal;
  // Without its entry the reset gets no scripted reply, so the bytes of the case are all that
  // follows it on the line.
  script.erase("T");
  terminal.answer_all(script);
  // The scripted handler is copied out before on_request is replaced, because calling
  // line.on_request from inside the new handler would recurse without end. It has to run first:
  // the check after it expects the current request at the back of terminal.requests.
  const auto scripted = line.on_request;
  line.on_request = [&](const std::string& frame) {
    scripted(frame);
    if (terminal.requests.back() == "T" && GetParam().reply) line.queue(*GetParam().reply);
  };
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(screen.shown, working_session_screen);
  EXPECT_EQ(problems.str(), "linktest: the terminal did not acknowledge the reset\n");
  EXPECT_EQ(terminal.requests.back(), "T");
}

// The acknowledgement with its checksum's low digit changed.
std::string with_bad_checksum(std::string frame) {
  // The low digit is the third byte from the end. In 02 31 06 30 35 30 03 it is 35, which becomes
  // 34, so the checksum reads 04 instead of 05. Flipping the lowest bit keeps it a valid checksum
  // digit, so the mismatch alone is tested.
  frame[frame.size() - 3] ^= 0x01;
  return frame;
}

// The frames fail for different reasons: a wrong checksum, address 2 where address 1 was asked,
// data other than the acknowledgement, and an end after three bytes. All must have the same
// outcome as silence.
const ResetNotAcknowledged::ParamType kRepliesResetNotAcknowledgedCases[] = {
    ResetCase{"Silence", std::nullopt},
    ResetCase{"BadChecksum", with_bad_checksum(reply_frame('1', ack))},
    ResetCase{"Garbage", std::string("\x7F\x15garbage\x03", 10)},
    ResetCase{"AnotherTerminal", reply_frame('2', ack)},
    ResetCase{"OtherReply", reply_frame('1', "\x15")},
    ResetCase{"HalfAFrame", std::string("\x02\x31\x06")}
};
INSTANTIATE_TEST_SUITE_P(
    Replies, ResetNotAcknowledged, ::testing::ValuesIn(kRepliesResetNotAcknowledgedCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, RequestsInTheirOrder) {
  terminal.answer_all(working_terminal);
  run();
  // SB is repeated while the reply is a bare acknowledgement, and !C is polled after !E until ")"
  // arrives. Pump 2 has its final replies at once, so it asks "C once before and once after
  // enabling, and "D a single time.
  EXPECT_EQ(terminal.requests,
            (std::vector<std::string>{
                "Z", "V", "V", "X0112310193", "Y", "P* Display superiore*",
                "Q*Display inferiore *", "PLettura scheda 60sec", "SA", "SB", "SB", "SB", "SH",
                "PTastier.7car. 60 sec", "RA7", "RD", "RD", "RI", "PAbil.pompa 1 300 sec", "!C",
                "!M0001", "!E", "!C", "!C", "!A0001", "PFine  pompa 300 sec", "!D", "!D", "!I",
                "PAbil.pompa 2 300 sec", "\"C", "\"M0001", "\"E", "\"C", "\"A0001",
                "PFine pompa 2 300 sec", "\"D", "\"I", "PFine prova Marbolin!",
                "QOK                  ", "T"}));
  // ASSERT stops the test here when the count is wrong, as the lines below index the first
  // element.
  ASSERT_EQ(line.inits.size(), 1u);
  EXPECT_EQ(line.inits[0].al, 0xDA);
  EXPECT_EQ(line.inits[0].dx, 0);
}

TEST_F(SequenceTest, EveryPromptIsOnTheScreenAtItsKeyWait) {
  terminal.answer_all(working_terminal);
  run();
  // One wait to start and eight to continue.
  ASSERT_EQ(keys.screen_at_wait.size(), 9u);
  EXPECT_EQ(keys.screen_at_wait[0], "\nPremi un tasto per partire !");
  for (std::size_t i = 1; i < keys.screen_at_wait.size(); ++i) {
    const std::string& shown = keys.screen_at_wait[i];
    // A screen text shorter than the prompt would make the unsigned subtraction below wrap around,
    // so the test stops first.
    ASSERT_GE(shown.size(), pause.size()) << "wait " << i;
    EXPECT_EQ(shown.substr(shown.size() - pause.size()), pause) << "wait " << i;
  }
}

// No script is loaded, so no request is answered. Each step must report -3 and the next one must
// still run.
TEST_F(SequenceTest, SilentTerminal) {
  EXPECT_EQ(run(), 1);
  const std::string failed = "\nErrore di funzione: -3";
  // No status or data line follows a failed step. The closing message shows two errors because it
  // goes to both displays and each failure is reported.
  EXPECT_EQ(screen.shown,
            std::string(opening) +
                "\nFunzione OK"
                "\nInizializzazione collegamento *************" + failed +
                "\nRichiesta stato del sistema *************" + failed +
                "\nAggiornamento dell'orologio ***" + failed + pause +
                "\nVisualizzazione messaggio display superiore ***" + failed + pause +
                "\nVisualizzazione messaggio display inferiore ***" + failed + pause +
                "\nLettura scheda magnetica 60 secondi timeout ***" + failed + pause +
                "\nLettura tastiera, 7 char,  60 secondi timeout ***********" + failed + pause +
                "\nAbilitazione erogatore 1,300 secondi timeout per inizio ****" + failed +
                "\nFine erogazione pompa 1, 300 secondi timeout per fine erog **" + failed + pause +
                "\nAbilitazione erogatore 2, 300 secondi timeout per inizio ****" + failed +
                "\nFine erogazione pompa 2, 300 secondi timeout per fine erog **" + failed + pause +
                "\nMessaggio fine prova al Marbolin ***" + failed + failed + pause + closing);
  // The initialisation repeats Z and gives up after 60 unanswered tries; the sequence then goes on
  // as far as the reset.
  EXPECT_EQ(std::count(terminal.requests.begin(), terminal.requests.end(), "Z"), 60);
  EXPECT_EQ(terminal.requests.back(), "T");
  EXPECT_EQ(keys.screen_at_wait.size(), 9u);
  EXPECT_EQ(problems.str(), "linktest: the terminal did not acknowledge the reset\n");
}

// The run stops right after the opening: one key wait has passed and no request is sent, not even
// the reset. The error stands on the screen, and standard error stays empty.
TEST_F(SequenceTest, FailedPortInitialisationEndsTheProgram) {
  line.init_fails = true;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(screen.shown, std::string(opening) + "\nErrore di funzione: -3");
  EXPECT_EQ(keys.screen_at_wait.size(), 1u);
  EXPECT_TRUE(terminal.requests.empty());
  EXPECT_EQ(problems.str(), "");
}

// Bytes outside printable ASCII from the line reach the screen as \xNN.
TEST_F(SequenceTest, ControlBytesFromTheLineAreShownEscaped) {
  Script script = working_terminal;
  // Escape, bell and carriage return must be escaped, while the backslash at the end is printed as
  // it is.
  script["SB"] = {"\x1b[2J\a12\r\\"};
  script["RD"] = {"\x1b[31m7"};
  terminal.answer_all(script);
  run();
  // The key's digits 3 1 4 1 5 9 2 6 5 invert the low bits of each character.
  EXPECT_NE(screen.shown.find("\nTraccia 2   :\\x1B[2J\\x0712\\x0D\\"), std::string::npos)
      << screen.shown;
  // The key is applied to the raw bytes before they are escaped: 1B with 3 gives 18, and 0D with 6
  // gives 0B. Decoding can thus yield control bytes of its own, and this line needs escaping as
  // well.
  EXPECT_NE(screen.shown.find("\nDecodificato:\\x18Z6K\\x02" "00\\x0BY"), std::string::npos)
      << screen.shown;
  EXPECT_NE(screen.shown.find("\nDati letti:\\x1B[31m7"), std::string::npos) << screen.shown;
  // The raw control characters must be absent from the whole screen, not just from the lines
  // checked above.
  EXPECT_EQ(screen.shown.find('\x1b'), std::string::npos);
  EXPECT_EQ(screen.shown.find('\r'), std::string::npos);
  EXPECT_EQ(screen.shown.find('\a'), std::string::npos);
}

TEST_F(SequenceTest, FailedCardReadShowsNoTrackLines) {
  Script script = working_terminal;
  script["SB"] = {"1234"};
  script["SH"] = {"no"};  // the track is stored, yet the command fails
  terminal.answer_all(script);
  run();
  EXPECT_NE(screen.shown.find("\nLettura scheda magnetica 60 secondi timeout ***"
                              "\nErrore di funzione: -3" + pause),
            std::string::npos);
  EXPECT_EQ(screen.shown.find("Traccia"), std::string::npos);
}

TEST_F(SequenceTest, FailedStepsKeepTheirDataLinesOff) {
  Script script = working_terminal;
  script["RD"] = {"1234567"};
  // The digits are read, but the RI that follows is not acknowledged, so the step counts as failed
  // and its digits stay hidden.
  script["RI"] = {"?"};
  // This reply is neither "(" nor ")", so enabling pump 1 ends with -7. The step that waits for
  // the end of delivery runs all the same and fails with -3, because !D gets no reply.
  script["!C"] = {"8"};
  script["!D"] = {std::nullopt};
  terminal.answer_all(script);
  run();
  EXPECT_NE(screen.shown.find("\nLettura tastiera, 7 char,  60 secondi timeout ***********"
                              "\nErrore di funzione: -3" + pause),
            std::string::npos);
  EXPECT_NE(screen.shown.find("\nAbilitazione erogatore 1,300 secondi timeout per inizio ****"
                              "\nErrore di funzione: -7"
                              "\nFine erogazione pompa 1, 300 secondi timeout per fine erog **"
                              "\nErrore di funzione: -3" + pause),
            std::string::npos);
  EXPECT_EQ(screen.shown.find("Dati letti"), std::string::npos);
}

TEST_F(SequenceTest, PromptDisplayFailuresAreNotReported) {
  Script script = working_terminal;
  // Without an entry these display requests fail, yet the real work of their steps succeeds, so no
  // error may appear anywhere on the screen.
  for (const char* prompt : {"PLettura scheda 60sec", "PTastier.7car. 60 sec",
                             "PAbil.pompa 1 300 sec", "PFine  pompa 300 sec",
                             "PAbil.pompa 2 300 sec", "PFine pompa 2 300 sec"})
    script.erase(prompt);
  terminal.answer_all(script);
  run();
  EXPECT_EQ(screen.shown.find("Errore"), std::string::npos);
}

TEST_F(SequenceTest, ClosingDisplayFailuresAreReportedOneEach) {
  Script script = working_terminal;
  // The upper display text is still acknowledged, so one error line is expected where the silent
  // terminal gives two.
  script.erase("QOK                  ");
  terminal.answer_all(script);
  run();
  EXPECT_NE(screen.shown.find("\nMessaggio fine prova al Marbolin ***"
                              "\nErrore di funzione: -3" + pause),
            std::string::npos);
}

struct DescrambleCase {
  const char* name;
  const char* data;
  const char* key;
  const char* result;
};

void PrintTo(const DescrambleCase& c, std::ostream* os) { *os << c.name; }

class DescrambleTest : public ::testing::TestWithParam<DescrambleCase> {};

TEST_P(DescrambleTest, LowThreeBitsOfTheKeyDigitInvertTheCharacter) {
  // descramble_track changes the text in place, so the constant input is copied into a writable
  // array. With the ending zero, case data may be at most 63 characters long.
  char data[64];
  std::strcpy(data, GetParam().data);
  descramble_track(data, GetParam().key);
  EXPECT_STREQ(data, GetParam().result);
}

// Key digit 8 has zero in its low three bits and leaves a character as it is, and 9 acts like 1,
// hence the final 01 of the first case. With 7, = (3D) becomes : (3A). When the key is shorter
// than the data, the remaining characters stay unchanged.
const DescrambleTest::ParamType kKeysDescrambleTestCases[] = {
    DescrambleCase{"ZerosTakeTheKeyDigitsLowBits", "0000000000", "0123456789", "0123456701"},
    DescrambleCase{"SevenInvertsTheLowThreeBits", "=;?", "777", ":<8"},
    DescrambleCase{"EmptyData", "", "123", ""},
    DescrambleCase{"KeyReadNoFurtherThanTheData", "00", "12345", "12"},
    DescrambleCase{"KeyNotReadPastItsEnd", "0000", "12", "1200"}
};
INSTANTIATE_TEST_SUITE_P(
    Keys, DescrambleTest, ::testing::ValuesIn(kKeysDescrambleTestCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackKey, Is37DecimalDigits) {
  // Characters beyond the end of the key are left as they are, so a shorter key would leave the
  // end of a long track undecoded.
  EXPECT_EQ(std::strlen(track_key), 37u);
  for (const char* digit = track_key; *digit != '\0'; ++digit)
    EXPECT_TRUE(*digit >= '0' && *digit <= '9') << "position " << (digit - track_key);
}

}  // namespace
