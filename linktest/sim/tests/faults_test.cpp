/*
 * Checks how configured faults alter the simulator's replies and when the simulated terminal
 * vanishes. A table drives one reply to the same "V" request through FaultInjector for each fault
 * or pair of faults, comparing the bytes, the timing and the note describing the fault. Further
 * tests feed one injector or VanishPoint a series of requests. Both keep state between calls, so
 * the order of the requests decides the expected results.
 */
#include "faults.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using namespace std::string_literals;

// The acknowledgement of terminal 1, tail '0': 02 31 06 30 35 30 03.
const std::string good_ack = "\x02\x31\x06\x30\x35\x30\x03"s;

struct FaultCase {
  const char* name;
  Faults faults;
  std::string bytes;
  // Bytes sent before the pause, counted from the start of the whole transmission, noise included;
  // 0 in the rows without a pause.
  std::size_t pause_after;
  int pause_ms;
  std::string noted;
  // Defaults to 0 so that only the late reply row has to give it.
  int delay_ms = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase; failures then show the case name instead of raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Starts from default Faults, so a table row names just the fields it changes. The plain function
// pointer accepts lambdas without captures only.
Faults only(void (*set)(Faults&)) {
  Faults f;
  set(f);
  return f;
}

class ShapedReply : public testing::TestWithParam<FaultCase> {};

TEST_P(ShapedReply, CarriesTheFault) {
  const FaultCase& c = GetParam();
  FaultInjector injector(c.faults);
  const auto reply = injector.shape("V", '1', "\x06", '0');
  // An empty result means no reply at all, so the test must stop here before dereferencing it.
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, c.bytes);
  EXPECT_EQ(reply->pause_after, c.pause_after);
  EXPECT_EQ(reply->pause_ms, c.pause_ms);
  EXPECT_EQ(reply->delay_ms, c.delay_ms);
  EXPECT_EQ(reply->faults, c.noted);
}

// Byte strings that may hold a zero byte need the s suffix: the garbage rows contain 0x00, where a
// plain literal would be cut off.
const ShapedReply::ParamType kFaultsShapedReplyCases[] = {
    FaultCase{"none", {}, good_ack, 0, 0, ""},
    FaultCase{"bad_checksum", only([](Faults& f) { f.bad_checksum = true; }),
              "\x02\x31\x06\x30\x34\x30\x03"s, 0, 0, "bad checksum"},
    // Terminal 2's own checksum: 0x02 ^ '2' ^ 0x06 ^ '0' = 0x06.
    FaultCase{"wrong_address", only([](Faults& f) { f.wrong_address = true; }),
              "\x02\x32\x06\x30\x36\x30\x03"s, 0, 0, "wrong address"},
    FaultCase{"noise", only([](Faults& f) { f.noise = true; }),
              std::string(noise_bytes) + good_ack, 0, 0, "noise before STX"},
    FaultCase{"cut_short", only([](Faults& f) { f.cut_short = true; }),
              "\x02\x31\x06\x30"s, 0, 0, "cut short"},
    FaultCase{"pause_after_address", only([](Faults& f) { f.pause_ms = 250; }), good_ack, 2,
              250, "pause of 250 ms"},
    FaultCase{"pause_after_noise_and_address",
              only([](Faults& f) {
                // The pause still falls after STX and address, so the noise length is added to the
                // usual 2.
                f.pause_ms = 40;
                f.noise = true;
              }),
              std::string(noise_bytes) + good_ack, noise_bytes.size() + 2, 40,
              "noise before STX, pause of 40 ms"},
    FaultCase{"late_reply", only([](Faults& f) { f.delay_ms = 350; }), good_ack, 0, 0,
              "late by 350 ms", 350},
    FaultCase{"garbage", only([](Faults& f) { f.garbage = true; }),
              "\x7F\x15garbage\xFF\x00\x80\x03"s, 0, 0, "garbage"},
    // Garbage has no STX: the pause comes after its first two bytes.
    FaultCase{"garbage_with_pause",
              only([](Faults& f) {
                f.garbage = true;
                f.pause_ms = 10;
              }),
              "\x7F\x15garbage\xFF\x00\x80\x03"s, 2, 10, "garbage, pause of 10 ms"},
    FaultCase{"flood", only([](Faults& f) { f.flood = true; }),
              "\x02\x31"s + std::string(248, 'U'), 0, 0, "flood without ETX"},
    FaultCase{"flood_as_terminal_2",
              only([](Faults& f) {
                // The flood keeps STX and address, then 248 'U' bytes, 250 in all. The wrong
                // address therefore still shows, as '2' in the second byte, and is noted first.
                f.flood = true;
                f.wrong_address = true;
              }),
              "\x02\x32"s + std::string(248, 'U'), 0, 0, "wrong address, flood without ETX"}
};
INSTANTIATE_TEST_SUITE_P(
    Faults, ShapedReply, ::testing::ValuesIn(kFaultsShapedReplyCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaultInjector, SilentSendsNothing) {
  FaultInjector injector(only([](Faults& f) { f.silent = true; }));
  // The literal is split because "\x110" would be read as one hex escape that swallows the '0'.
  EXPECT_FALSE(injector.shape("Z", '1', "\x11" "0", '0').has_value());
  EXPECT_FALSE(injector.shape("T", '1', "\x06", '0').has_value());
}

// The whole prefix must match: "\"C" differs from "!C" in its first character and "!D" in its
// second, so both are answered.
TEST(FaultInjector, OnlyRequestsWithThePrefix) {
  Faults faults;
  faults.silent = true;
  faults.only_on = {"!C"};
  FaultInjector injector(faults);
  EXPECT_TRUE(injector.shape("\"C", '1', "(", '0').has_value());
  EXPECT_TRUE(injector.shape("!D", '1', "\x06", '0').has_value());
  EXPECT_FALSE(injector.shape("!C", '1', "(", '0').has_value());
}

// Requests that miss the prefix don't use up the count: "V" is answered, the next two "Z" are
// silenced, and the third "Z" is answered again.
TEST(FaultInjector, OnlyTheFirstCountReplies) {
  Faults faults;
  faults.silent = true;
  faults.only_on = {"Z"};
  faults.count = 2;
  FaultInjector injector(faults);
  EXPECT_TRUE(injector.shape("V", '1', "@@@@", '0').has_value());
  EXPECT_FALSE(injector.shape("Z", '1', "\x11" "0", '0').has_value());
  EXPECT_FALSE(injector.shape("Z", '1', "\x11" "0", '0').has_value());
  EXPECT_TRUE(injector.shape("Z", '1', "\x11" "0", '0').has_value());
}

TEST(FaultInjector, EachPrefixHasItsOwnCount) {
  Faults faults;
  faults.silent = true;
  faults.only_on = {"V", "SB", "!"};
  faults.count = 1;
  FaultInjector injector(faults);
  // One injector sees these in order. "V" and "SB" are each silenced once, then answered. "!C"
  // spends the single fault of prefix "!", so "!M0001" is answered although it matches too. "Z",
  // "SA" and "\"C" match no prefix.
  const struct {
    const char* payload;
    bool answered;
  } replies[] = {{"Z", true}, {"V", false}, {"V", true},  {"SA", true}, {"SB", false},
                 {"SB", true}, {"!C", false}, {"!M0001", true}, {"\"C", true}};
  for (const auto& r : replies)
    EXPECT_EQ(injector.shape(r.payload, '1', "\x06", '0').has_value(), r.answered) << r.payload;
}

TEST(VanishPoint, NeverWithoutOptions) {
  VanishPoint vanish{Faults{}};
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(vanish.reached("V")) << "request " << i + 1;
}

TEST(VanishPoint, AfterSoManyRequests) {
  Faults faults;
  // Two requests get through and the third finds the terminal gone.
  faults.vanish_after = 2;
  VanishPoint vanish(faults);
  EXPECT_FALSE(vanish.reached("Z"));
  EXPECT_FALSE(vanish.reached("V"));
  EXPECT_TRUE(vanish.reached("X0112310193"));
  // Zero is a real setting, distinct from leaving the option unset: the very first request already
  // vanishes. A new VanishPoint is built so that its counting starts afresh.
  faults.vanish_after = 0;
  EXPECT_TRUE(VanishPoint(faults).reached("Z"));
}

TEST(VanishPoint, AtTheFirstRequestWithThePrefix) {
  Faults faults;
  faults.vanish_on = "!E";
  VanishPoint vanish(faults);
  for (const char* before : {"Z", "!C", "!M0001", "\"E"}) EXPECT_FALSE(vanish.reached(before)) << before;
  EXPECT_TRUE(vanish.reached("!E"));
}

}  // namespace
}  // namespace sim
