// The device settings asked for each BIOS line format byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/int14_termios.h"

namespace {

// Starting settings with the flags a raw line must lose: input translation, output processing,
// echo and hardware flow control. VMIN is 1 so that a 0 in the result proves it was changed.
termios cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  t.c_cflag = CS8 | HUPCL | CRTSCTS;
  t.c_cc[VMIN] = 1;
  return t;
}

struct FormatCase {
  std::uint8_t format;
  speed_t speed;
};

// "Format9A".
std::string format_name(const FormatCase& c) {
  char name[16];
  std::snprintf(name, sizeof name, "Format%02X", c.format);
  return name;
}

// GoogleTest finds this overload by the argument type and prints the readable name instead of raw
// bytes when a case fails.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << format_name(c); }

class LineSettingsTest : public ::testing::TestWithParam<FormatCase> {};

// The input, output and local flags are compared as whole words, so any flag left over from
// cooked() fails the test, not just the ones named here.
TEST_P(LineSettingsTest, SevenDataBitsEvenParityOneStopBitRaw) {
  const FormatCase c = GetParam();
  const termios s = line_settings(cooked(), c.format, true);
  EXPECT_EQ(cfgetospeed(&s), c.speed);
  EXPECT_EQ(cfgetispeed(&s), c.speed);
  EXPECT_EQ(s.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  EXPECT_TRUE(s.c_cflag & PARENB);
  EXPECT_FALSE(s.c_cflag & PARODD);
  EXPECT_FALSE(s.c_cflag & CSTOPB);
  EXPECT_FALSE(s.c_cflag & CRTSCTS);  // no flow control
  EXPECT_TRUE(s.c_cflag & CREAD);
  EXPECT_TRUE(s.c_cflag & CLOCAL);  // modem lines ignored
  EXPECT_EQ(s.c_iflag, static_cast<tcflag_t>(INPCK | PARMRK));  // errors detected and marked
  EXPECT_EQ(s.c_oflag, 0u);
  EXPECT_EQ(s.c_lflag, 0u);
  EXPECT_EQ(s.c_cc[VMIN], 0);
  EXPECT_EQ(s.c_cc[VTIME], 0);
}

// The bytes differ in their top three bits alone, which select the speed: 0x9A is 100 11010 and
// 0xDA is 110 11010. The shared low bits 11 0 10 mean even parity, one stop bit and seven data
// bits.
const LineSettingsTest::ParamType kSpeedCodesLineSettingsTestCases[] = {
    FormatCase{0x9A, B1200}, FormatCase{0xBA, B2400},
                                 FormatCase{0xDA, B4800}, FormatCase{0xFA, B9600}
};
INSTANTIATE_TEST_SUITE_P(SpeedCodes, LineSettingsTest, ::testing::ValuesIn(kSpeedCodesLineSettingsTestCases),
                         [](const auto& info) { return format_name(info.param); });

// Split into fields, 0x4F is 010 01 1 11: 300 baud, odd parity, two stop bits, eight data bits.
// 0xC2 is 110 00 0 10: 4800 baud, no parity, one stop bit, seven data bits.
TEST(LineSettings, OtherFormatBitsAreDecodedToo) {
  const termios odd_two_stop_eight = line_settings(cooked(), 0x4F, true);  // 300 baud, 8O2
  EXPECT_EQ(cfgetospeed(&odd_two_stop_eight), static_cast<speed_t>(B300));
  EXPECT_EQ(odd_two_stop_eight.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(odd_two_stop_eight.c_cflag & PARODD);
  EXPECT_TRUE(odd_two_stop_eight.c_cflag & CSTOPB);
  const termios no_parity = line_settings(cooked(), 0xC2, true);  // 4800 7N1
  EXPECT_FALSE(no_parity.c_cflag & PARENB);
}

// 0xDA asks for seven bits with even parity, yet with the last argument false the result has eight
// bits and no parity. Speed and raw mode are still applied.
TEST(LineSettings, WithoutFramingAsksOnlyWhatAPseudoTerminalKeeps) {
  const termios s = line_settings(cooked(), 0xDA, false);
  EXPECT_EQ(cfgetospeed(&s), static_cast<speed_t>(B4800));
  EXPECT_EQ(s.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(s.c_cflag & PARENB);
  EXPECT_EQ(s.c_lflag, 0u);
}

}  // namespace
