/*
 * Checks how a command line becomes an Options value or ends in a UsageError. The tests go through
 * the small parse helper: accepted lines are compared field by field, while rejected ones run from
 * a table that fixes the exact message text. The two strings at namespace scope feed that table,
 * so they have to stay defined above it: objects of one file are initialised in the order they are
 * written.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim {
namespace {

// Taking a vector lets a test write its arguments as a brace list. The elements are views, so the
// characters must outlive the call, as literals and too_long do.
Options parse(std::vector<std::string_view> args) { return parse_options(args); }

TEST(Options, Defaults) {
  const Options o = parse({});
  EXPECT_TRUE(o.pacing);
  EXPECT_TRUE(o.device.empty());
  EXPECT_EQ(o.scenario.status, "@@@@");
  // 37 is also the length to which cmd_read_card cuts a track, so the default card is read back
  // whole.
  EXPECT_EQ(o.scenario.track.size(), 37u);
  EXPECT_EQ(o.scenario.keys, "1234567");
  EXPECT_EQ(o.scenario.pumps[0].status, '(');
  EXPECT_FALSE(o.faults.silent);
  EXPECT_FALSE(o.faults.count.has_value());
  EXPECT_TRUE(o.faults.only_on.empty());
  EXPECT_FALSE(o.faults.vanish_after.has_value());
  EXPECT_TRUE(o.faults.vanish_on.empty());
}

TEST(Options, ScenarioAndFaults) {
  // Mixes both spellings, "--name value" and "--name=value". In "--card=;123=45?" the first '='
  // ends the name and the second belongs to the value.
  const Options o = parse({"--no-pacing", "--status", "@AC_", "--card=;123=45?", "--card-after",
                           "0", "--keys", "42", "--keys-after", "never", "--pump1-status", " ",
                           "--pump1-start-after", "5", "--pump1-volume", "12345",
                           "--pump2-end-after=never", "--pump2-volume", "0", "--silent",
                           "--bad-checksum", "--wrong-address", "--noise", "--cut-short",
                           "--pause", "150", "--delay", "350", "--fault-on", "!C", "--fault-count", "3",
                           "--garbage", "--flood", "--fault-on=V", "--vanish-after", "12",
                           "--vanish-on", "SB", "/dev/ttyUSB0"});
  EXPECT_FALSE(o.pacing);
  EXPECT_EQ(o.scenario.status, "@AC_");
  EXPECT_EQ(o.scenario.track, ";123=45?");
  EXPECT_EQ(o.scenario.card_after, 0);
  EXPECT_EQ(o.scenario.keys, "42");
  // "never" becomes an empty optional, which differs from the 0 of card_after: 0 means that the
  // first poll already finds the card.
  EXPECT_EQ(o.scenario.keys_after, std::nullopt);
  // A blank is a valid pump status, so the value must not be trimmed or taken as missing.
  EXPECT_EQ(o.scenario.pumps[0].status, ' ');
  EXPECT_EQ(o.scenario.pumps[0].start_after, 5);
  EXPECT_EQ(o.scenario.pumps[0].volume_cl, 12345);
  EXPECT_EQ(o.scenario.pumps[1].end_after, std::nullopt);
  EXPECT_EQ(o.scenario.pumps[1].volume_cl, 0);
  EXPECT_TRUE(o.faults.silent && o.faults.bad_checksum && o.faults.wrong_address &&
              o.faults.noise && o.faults.cut_short);
  EXPECT_EQ(o.faults.pause_ms, 150);
  EXPECT_EQ(o.faults.delay_ms, 350);
  EXPECT_TRUE(o.faults.garbage && o.faults.flood);
  // A repeated --fault-on adds to the list in the order given, whichever spelling it uses.
  EXPECT_EQ(o.faults.only_on, (std::vector<std::string>{"!C", "V"}));
  EXPECT_EQ(o.faults.vanish_after, 12);
  EXPECT_EQ(o.faults.vanish_on, "SB");
  EXPECT_EQ(o.faults.count, 3);
  EXPECT_EQ(o.device, "/dev/ttyUSB0");
}

// Control characters of a status reply written \xNN; a backslash not
// followed by x and two hex digits is itself.
TEST(Options, StatusCharactersWrittenInHex) {
  struct Case {
    std::string_view given;
    std::string status;
  };
  // The length of four counts after decoding: "\\x03@@@" is seven characters on the command line
  // but four in the status. "\\xg@" has no hex digits after the x, so its four characters stand as
  // they are. Hex digits are accepted in either case, as \x1F and \x7f show.
  for (const Case& c : {Case{"\\x03\\x41\\x42\\x1F", "\x03\x41\x42\x1F"},
                        Case{"AB\\x7f\\x01", "AB\x7F\x01"}, Case{"\\x03@@@", "\x03@@@"},
                        Case{"\\xg@", "\\xg@"}, Case{"\\@@@", "\\@@@"}})
    EXPECT_EQ(parse({"--status", c.given}).scenario.status, c.status) << c.given;
}

TEST(Options, HelpAndVersion) {
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
  // rfind with position 0 can match at the start alone, so this is a test for a prefix.
  EXPECT_EQ(version_text().rfind("marbolin-sim ", 0), 0u);
}

TEST(Options, ProgramAfterTwoDashesTakesEverythingAfterThem) {
  // The first "--" ends the simulator's own options. The later "--help" and the second "--"
  // therefore belong to the program, and "linktest" is not taken for a device.
  const Options o = parse({"--silent", "--log", "sim.log", "--", "linktest", "--help", "--", "x"});
  EXPECT_TRUE(o.faults.silent);
  EXPECT_EQ(o.log_path, "sim.log");
  EXPECT_EQ(o.program, (std::vector<std::string>{"linktest", "--help", "--", "x"}));
  EXPECT_TRUE(o.device.empty());
}

struct BadCase {
  const char* name;
  std::vector<std::string_view> args;
  std::string message;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// One character over the longest card or key text, the smallest length that has to be refused.
const std::string too_long(max_reply_data + 1, '1');
const std::string status_expected =
    "--status: expected 4 characters, each printable or \\xNN (01 to 7F, not 02), got ";

class BadCommandLine : public testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, SaysWhatIsWrong) {
  // FAIL returns from the test if nothing is thrown. An exception of another type is not caught
  // here, and googletest then reports it as a failure.
  try {
    parse(GetParam().args);
    FAIL() << "accepted";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// Values sit just outside their ranges where there is one: 100000 against a limit of 99999, 0
// against a minimum of 1. An escape takes exactly two hex digits, so "\\x41BCDE" decodes to the
// five characters ABCDE and is too long. Messages quote the value as typed, not as decoded. For
// --card-after, "-1" gets the wording that offers "never", while "2x" for --keys-after gets the
// numeric range.
const BadCommandLine::ParamType kOptionsBadCommandLineCases[] = {
    BadCase{"UnknownOption", {"--bogus"}, "unknown option --bogus"},
    BadCase{"ValueMissing", {"--card"}, "--card needs a value"},
    BadCase{"ValueGivenToAFlag", {"--silent=yes"}, "--silent takes no value"},
    BadCase{"TwoDevices", {"/dev/a", "/dev/b"}, "more than one device given"},
    BadCase{"StatusTooShort", {"--status", "@@@"}, status_expected + "\"@@@\""},
    BadCase{"StatusTooLong", {"--status", "\\x41BCDE"}, status_expected + "\"\\x41BCDE\""},
    BadCase{"StatusWithAnStx", {"--status", "@\\x02@@"}, status_expected + "\"@\\x02@@\""},
    BadCase{"StatusWithANul", {"--status", "\\x00@@@"}, status_expected + "\"\\x00@@@\""},
    BadCase{"StatusBeyond7Bits", {"--status", "@@@\\x80"}, status_expected + "\"@@@\\x80\""},
    BadCase{"CardEmpty", {"--card", ""}, "--card: expected 1 to 93 printable characters, got \"\""},
    BadCase{"CardTooLong", {"--card", too_long},
            "--card: expected 1 to 93 printable characters, got \"" + too_long + "\""},
    BadCase{"KeysUnprintable", {"--keys", "12\x03"}, "--keys: expected 1 to 93 printable characters, got \"12\x03\""},
    BadCase{"CardAfterNegative", {"--card-after", "-1"},
            "--card-after: expected a number of polls or \"never\", got \"-1\""},
    BadCase{"KeysAfterNotANumber", {"--keys-after", "2x"},
            "--keys-after: expected a number from 0 to 1000000, got \"2x\""},
    BadCase{"VolumeTooLarge", {"--pump1-volume", "100000"},
            "--pump1-volume: expected a number from 0 to 99999, got \"100000\""},
    BadCase{"PumpStatusTwoCharacters", {"--pump2-status", "()"},
            "--pump2-status: expected one printable character, got \"()\""},
    BadCase{"PauseZero", {"--pause", "0"}, "--pause: expected a number from 1 to 60000, got \"0\""},
    BadCase{"VanishAfterNegative", {"--vanish-after", "-1"},
            "--vanish-after: expected a number from 0 to 1000000, got \"-1\""},
    BadCase{"VanishOnEmpty", {"--vanish-on", ""},
            "--vanish-on: expected 1 to 99 printable characters, got \"\""},
    BadCase{"ValueGivenToGarbage", {"--garbage=1"}, "--garbage takes no value"},
    BadCase{"DelayZero", {"--delay", "0"}, "--delay: expected a number from 1 to 60000, got \"0\""},
    BadCase{"NoProgramAfterTwoDashes", {"--"}, "no program after --"},
    BadCase{"DeviceAndProgram", {"/dev/ttyUSB0", "--", "linktest"},
            "a device and a program cannot be given together"},
    BadCase{"LogWithoutName", {"--log", ""}, "--log: expected a file name, got \"\""}
};
// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLine, ::testing::ValuesIn(kOptionsBadCommandLineCases),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sim
