// linktest's command line: the device for COM1, help, version, usage errors.
#include <gtest/gtest.h>

#include "command_line.h"

namespace {

using Action = CommandLine::Action;

// The device is filled for Action::run and the error for Action::usage_error; in the other cases
// the expected text is empty.
struct ArgsCase {
  const char* name;
  std::vector<std::string_view> args;
  Action action;
  std::string device;
  std::string error;
};

class CommandLineTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineTest, ActionDeviceAndError) {
  const ArgsCase& c = GetParam();
  // All three fields are compared in each case, so a leftover value shows up. With two devices,
  // for instance, the first must not remain in `device`.
  const CommandLine line = parse_command_line(c.args);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.device, c.device);
  EXPECT_EQ(line.error, c.error);
}

// No argument at all is valid and leaves the device empty, but an argument that is itself empty is
// an error. "--" lets a name starting with '-' pass as a device, and --help wins over a device
// given before it.
const CommandLineTest::ParamType kArgumentsCommandLineTestCases[] = {
    ArgsCase{"None", {}, Action::run, "", ""},
    ArgsCase{"Device", {"/dev/ttyUSB0"}, Action::run, "/dev/ttyUSB0", ""},
    ArgsCase{"DeviceAfterTwoDashes", {"--", "-odd-name"}, Action::run, "-odd-name", ""},
    ArgsCase{"Help", {"--help"}, Action::help, "", ""},
    ArgsCase{"ShortHelp", {"-h"}, Action::help, "", ""},
    ArgsCase{"HelpAfterADevice", {"/dev/ttyUSB0", "--help"}, Action::help, "", ""},
    ArgsCase{"Version", {"--version"}, Action::version, "", ""},
    ArgsCase{"UnknownOption", {"--baud=9600"}, Action::usage_error, "",
             "unknown option --baud=9600"},
    ArgsCase{"SecondDevice", {"/dev/ttyUSB0", "/dev/ttyUSB1"}, Action::usage_error, "",
             "more than one device given"},
    ArgsCase{"EmptyDevice", {""}, Action::usage_error, "", "empty device name"}
};
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest, ::testing::ValuesIn(kArgumentsCommandLineTestCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineTexts, HelpNamesTheDeviceRuleTheVariablesAndTheExitCodes) {
  const std::string help = help_text();
  // The help has to begin with the usage text; the parts below may stand anywhere in it.
  EXPECT_EQ(help.rfind(usage_text(), 0), 0u);
  for (const char* part : {"LINKTEST_COM1", "LINKTEST_TRACE", "/dev/ttyS0", "0  every step",
                           "1  a step reported", "did not acknowledge the reset",
                           "2  a usage error"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  EXPECT_EQ(version_text().rfind("linktest ", 0), 0u);
}

}  // namespace
