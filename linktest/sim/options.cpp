/*
 * Turns the command line into an Options value by means of a table. Each row pairs an option's
 * name with a setter that checks the text and writes the result into Options. The parser walks the
 * arguments from left to right, finds the row, works out the value and runs the setter, so a
 * repeated option overwrites its earlier value unless its setter appends. A rejected argument
 * leaves as a UsageError, and the caller then gets no Options at all. The help and version options
 * only set a flag here; their texts come from separate functions that return strings.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <vector>

#include "frame_codec.h"

#ifndef MARBOLIN_SIM_VERSION
// Used when the build defines no version. Whatever replaces it must also be a string literal,
// because version_text() joins it to its neighbours by literal concatenation.
#define MARBOLIN_SIM_VERSION "unknown"
#endif

namespace sim {
namespace {

using Setter = std::function<void(Options&, std::string_view)>;

// One row of the option table. The name includes its leading dashes, since it is compared with the
// whole argument text before any '='.
struct OptionSpec {
  std::string name;
  // Decides how the parser treats "=value" and the next argument: false refuses the first and
  // leaves the second alone.
  bool takes_value;
  // Gets an empty view when takes_value is false. It may throw UsageError.
  Setter apply;
};

// Does not return, so callers need no branch after it. For --delay with the value 0 the message
// reads: --delay: expected a number from 1 to 60000, got "0".
[[noreturn]] void bad_value(std::string_view option, std::string_view expected,
                            std::string_view value) {
  throw UsageError(std::string(option) + ": expected " + std::string(expected) + ", got \"" +
                   std::string(value) + "\"");
}

// Reads a whole decimal number within low..high, both included. std::from_chars skips no blanks
// and takes no plus sign, so " 5" and "+5" are refused.
int number(std::string_view option, std::string_view value, int low, int high) {
  int result = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
  // Each test catches something different: the error code an empty value, a non-number or an int
  // overflow, the end pointer trailing text such as "12x", and the bounds a readable number out of
  // range. On overflow result keeps its 0, which could pass the bounds, so the error code has to
  // be looked at too.
  if (error != std::errc{} || end != value.data() + value.size() || result < low ||
      result > high)
    bad_value(option, "a number from " + std::to_string(low) + " to " + std::to_string(high),
              value);
  return result;
}

// Maps "never" to an empty PollCount, which has_arrived() treats as an event that does not come.
// That differs from 0, which lets the event come at the first poll.
PollCount polls(std::string_view option, std::string_view value) {
  if (value == "never") return std::nullopt;
  constexpr int most_polls = 1000000;
  // Checked ahead of number() only for the sake of the message: "abc" or "-1" is told that "never"
  // is possible too. A value that starts with a digit but is too large or has trailing text still
  // gets number()'s message.
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value.front())))
    bad_value(option, "a number of polls or \"never\"", value);
  return number(option, value, 0, most_polls);
}

// True for empty text, so callers check the length themselves. Bytes from 0x80 up fail whether
// char is signed (they are negative, below 0x20) or unsigned (they are above 0x7E).
bool printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Printable text of min..max characters: no control character can pass for
// STX, ETX or ACK in a reply.
std::string text(std::string_view option, std::string_view value, std::size_t min,
                 std::size_t max) {
  // Both limits are inclusive: with a maximum of 93, a text of 93 characters passes and one of 94
  // throws.
  if (value.size() < min || value.size() > max || !printable(value))
    bad_value(option,
              min == max ? std::to_string(min) + " printable characters"
                         : std::to_string(min) + " to " + std::to_string(max) +
                               " printable characters",
              value);
  return std::string(value);
}

// The four characters of a status reply, each printable or written \xNN:
// any 7-bit byte but NUL (linktest's checksum stops at it) and STX (it starts
// a frame anew). An ETX is carried whole: it comes among a frame's first
// seven bytes, which never end a frame.
std::string status_characters(std::string_view option, std::string_view value) {
  // Decoded bytes are collected first and counted afterwards, so \x03@@@ is seven characters on
  // the command line but four in the reply.
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    unsigned byte = 0;
    // The length test keeps both digits inside the view, which need not be followed by a NUL. With
    // too few characters left, the backslash is taken as an ordinary character.
    if (value.substr(i, 2) == "\\x" && i + 4 <= value.size()) {
      const char* digits = value.data() + i + 2;
      const auto [end, error] = std::from_chars(digits, digits + 2, byte, 16);
      // Both characters must be hex digits. For \x1G the conversion stops after the 1, end falls
      // short, and the text is copied literally below.
      if (error == std::errc{} && end == digits + 2) {
        bytes += static_cast<char>(byte);
        // Skips three of the four characters of \xNN; the loop's own increment skips the fourth.
        i += 3;
        continue;
      }
    }
    bytes += value[i];
  }
  // Tests the decoded bytes, so that a value written as \x00, \x02 or \x80 is caught as well as
  // one typed directly.
  const bool carried = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte != 0 && byte <= 0x7F && c != STX;
  });
  if (bytes.size() != 4 || !carried)
    bad_value(option, "4 characters, each printable or \\xNN (01 to 7F, not 02)", value);
  return bytes;
}

// The size test comes first, so front() is not reached with an empty value.
char one_character(std::string_view option, std::string_view value) {
  if (value.size() != 1 || !printable(value)) bad_value(option, "one printable character", value);
  return value.front();
}

// Builds the setter for a fault that is simply on or off. The pointer to member is captured, so
// one function serves all the bool fields of Faults; the value is ignored because the parser
// refuses one for these options.
Setter flag(bool Faults::*field) {
  return [field](Options& o, std::string_view) { o.faults.*field = true; };
}

// Adds the four options of one pump. The index counts from 0 and the names from 1, so pump 0 gets
// --pump1-status and its companions.
void add_pump_options(std::vector<OptionSpec>& specs, std::size_t pump) {
  const std::string prefix = "--pump" + std::to_string(pump + 1);
  // Captures the index by value, and the setters below copy this lambda and their option name in
  // turn. They live on in the static table after this function has returned, so a capture by
  // reference would dangle.
  auto of = [pump](Options& o) -> PumpScenario& { return o.scenario.pumps[pump]; };
  const std::string status = prefix + "-status", start = prefix + "-start-after",
                    volume = prefix + "-volume", end = prefix + "-end-after";
  specs.push_back({status, true, [=](Options& o, std::string_view v) {
                     of(o).status = one_character(status, v);
                   }});
  specs.push_back({start, true, [=](Options& o, std::string_view v) {
                     of(o).start_after = polls(start, v);
                   }});
  // The upper limit matches the delivery reply, which carries the volume as exactly five digits.
  specs.push_back({volume, true, [=](Options& o, std::string_view v) {
                     of(o).volume_cl = number(volume, v, 0, 99999);
                   }});
  specs.push_back({end, true, [=](Options& o, std::string_view v) {
                     of(o).end_after = polls(end, v);
                   }});
}

// Builds the table at the first call and returns the same one from then on. It is const and stays
// in place, so pointers to its rows remain valid until the program exits.
const std::vector<OptionSpec>& option_specs() {
  static const std::vector<OptionSpec> specs = [] {
    std::vector<OptionSpec> s = {
        {"--help", false, [](Options& o, std::string_view) { o.help = true; }},
        {"--version", false, [](Options& o, std::string_view) { o.version = true; }},
        {"--log", true,
         [](Options& o, std::string_view v) {
           // An empty path stands for standard error in Options, so "--log=" would otherwise pass
           // unnoticed as the default.
           if (v.empty()) bad_value("--log", "a file name", v);
           o.log_path = v;
         }},
        {"--no-pacing", false, [](Options& o, std::string_view) { o.pacing = false; }},
        {"--status", true,
         [](Options& o, std::string_view v) { o.scenario.status = status_characters("--status", v); }},
        {"--card", true,
         [](Options& o, std::string_view v) {
           o.scenario.track = text("--card", v, 1, max_reply_data);
         }},
        {"--card-after", true,
         [](Options& o, std::string_view v) { o.scenario.card_after = polls("--card-after", v); }},
        {"--keys", true,
         [](Options& o, std::string_view v) {
           o.scenario.keys = text("--keys", v, 1, max_reply_data);
         }},
        {"--keys-after", true,
         [](Options& o, std::string_view v) { o.scenario.keys_after = polls("--keys-after", v); }},
        {"--silent", false, flag(&Faults::silent)},
        {"--bad-checksum", false, flag(&Faults::bad_checksum)},
        {"--wrong-address", false, flag(&Faults::wrong_address)},
        {"--noise", false, flag(&Faults::noise)},
        {"--cut-short", false, flag(&Faults::cut_short)},
        {"--garbage", false, flag(&Faults::garbage)},
        {"--flood", false, flag(&Faults::flood)},
        {"--pause", true,
         [](Options& o, std::string_view v) { o.faults.pause_ms = number("--pause", v, 1, 60000); }},
        {"--delay", true,
         [](Options& o, std::string_view v) { o.faults.delay_ms = number("--delay", v, 1, 60000); }},
        {"--fault-on", true,
         [](Options& o, std::string_view v) {
           // Appends instead of overwriting, which is what lets --fault-on be repeated.
           o.faults.only_on.push_back(text("--fault-on", v, 1, 99));
         }},
        {"--fault-count", true,
         [](Options& o, std::string_view v) {
           o.faults.count = number("--fault-count", v, 0, 1000000);
         }},
        {"--vanish-after", true,
         [](Options& o, std::string_view v) {
           o.faults.vanish_after = number("--vanish-after", v, 0, 1000000);
         }},
        {"--vanish-on", true,
         [](Options& o, std::string_view v) {
           // Needs at least one character: every payload begins with an empty prefix.
           o.faults.vanish_on = text("--vanish-on", v, 1, 99);
         }},
    };
    // The pump rows go into the same table, so lookup, value handling and error messages work for
    // them as for the rest.
    add_pump_options(s, 0);
    add_pump_options(s, 1);
    return s;
  }();
  return specs;
}

// Matches the whole name and accepts no abbreviations; nullptr means unknown. The pointer refers
// to the static table, so the caller does not own it.
const OptionSpec* find_option(std::string_view name) {
  const auto& specs = option_specs();
  const auto found = std::find_if(specs.begin(), specs.end(),
                                  [name](const OptionSpec& s) { return s.name == name; });
  return found == specs.end() ? nullptr : &*found;
}

}  // namespace

// An option's value may follow an '=' or be the next argument: "--card-after=3" and "--card-after
// 3" give the same result.
Options parse_options(std::span<const std::string_view> args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Everything after "--" belongs to the program, even words that start with a dash, so parsing
    // stops here. A device can only have been given before this point, which is why one check here
    // is enough to refuse the combination.
    if (arg == "--") {
      options.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      if (options.program.empty()) throw UsageError("no program after --");
      if (!options.device.empty()) throw UsageError("a device and a program cannot be given together");
      break;
    }
    // Rewritten before the lookup, so the table needs no second row for the short form.
    if (arg == "-h") arg = "--help";
    // A lone "-" counts as a device name, not as an option.
    if (!arg.starts_with("-") || arg == "-") {
      if (!options.device.empty()) throw UsageError("more than one device given");
      options.device = arg;
      continue;
    }
    // Splits at the first '=' only, so a value may contain more of them: "--card=4999=2512" gives
    // the name --card and the value 4999=2512. Without an '=', find() returns npos and substr()
    // yields the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const OptionSpec* spec = find_option(name);
    if (spec == nullptr) throw UsageError("unknown option " + std::string(name));
    std::string_view value;
    // "--card=" counts as a value that is present but empty; the setter decides whether that is
    // acceptable.
    if (equals != std::string_view::npos) {
      if (!spec->takes_value) throw UsageError(std::string(name) + " takes no value");
      value = arg.substr(equals + 1);
    } else if (spec->takes_value) {
      if (i + 1 == args.size()) throw UsageError(std::string(name) + " needs a value");
      // Takes the next argument whatever it looks like, so "--log --help" logs to a file called
      // --help. Advancing i keeps the loop from reading the value again as an option or a device.
      value = args[++i];
    }
    spec->apply(options, value);
  }
  return options;
}

// A raw string, so backslashes and quotes stand as written; a closing parenthesis directly
// followed by a double quote would end it early. The defaults, ranges and the limit of 93 are
// typed out by hand and have to be kept in step with Scenario, the setters above and
// max_reply_data. The 2.08 ms are ten bits (start, seven data, parity, stop) at 4800 baud.
std::string help_text() {
  return R"(Usage: marbolin-sim [options] [device]
       marbolin-sim [options] -- PROGRAM [ARGUMENTS...]

Stands in for a MARBOLIN terminal with address 1 on a serial line, so that
linktest can be run without the hardware. Without a device it opens a
pseudo-terminal and prints the path of its far end on the first line of
standard output; give that path to linktest in LINKTEST_COM1. With a device
(a serial port, 4800 baud 7E1) it serves that line instead.

It answers every request of the terminal's command set: link initialisation,
status, reset, clock, both display lines, card reading, keyboard input and
both pumps through enabling and delivery. Frames with a wrong checksum, frames
for another terminal and requests it does not know get no answer. Every frame
received and sent is logged on standard error in hex and decoded, with the
display texts the terminal shows.

It ends on SIGINT or SIGTERM, and when the program at the far end of its
pseudo-terminal closes the line after its first request (opening and closing
the line before that does not end it).

With a program after "--" (for example: marbolin-sim -- linktest) it opens a
pseudo-terminal, runs the program on the same terminal with LINKTEST_COM1 set
to the line, waits for it and exits with its exit code (128 + the signal when
a signal ended it; 127 when it cannot be started). The path is not printed,
and the frame log is dropped unless --log names a file.

Line:
  --no-pacing              send replies at once; by default every byte takes
                           the time of one character at 4800 baud 7E1 (2.08 ms)

Scenario (N is a number of polls, or "never"):
  --status CCCC            the four characters of a status reply (default @@@@,
                           every bit clear); \xNN writes any other 7-bit byte
                           but 00 and 02 (STX), such as \x03 or \x1F
  --card TEXT              the card's track data (default
                           4999123456789012=25121010000000000000)
  --card-after N           the card arrives after N card polls (default 2)
  --keys TEXT              the keys typed; the terminal sends at most as many
                           as it was asked for (default 1234567)
  --keys-after N           the keys arrive after N keyboard polls (default 2)
  --pumpP-status C         pump P's status character, P is 1 or 2 (default '(':
                           ready); ')' delivers as soon as the pump is enabled
  --pumpP-start-after N    once enabled, pump P starts delivering after N status
                           polls (default 2)
  --pumpP-volume CL        centilitres pump P delivers, 0 to 99999 (defaults
                           1500 and 2250)
  --pumpP-end-after N      the delivery ends after N delivery polls (default 2)

Faults (every reply, unless --fault-on or --fault-count narrow them):
  --silent                 no answer at all
  --bad-checksum           a wrong checksum digit
  --wrong-address          answer as terminal 2 would
  --noise                  stray bytes before the STX
  --pause MS               the line falls quiet for MS milliseconds after the
                           address byte
  --delay MS               the reply starts MS milliseconds after the request
                           is read (a terminal that answers late)
  --cut-short              the checksum digits and the ETX are never sent
  --garbage                bytes that are no frame (ending in an ETX) instead
                           of the reply
  --flood                  STX, address and 248 bytes without ETX instead of
                           the reply
  --fault-on PAYLOAD       only replies to requests whose payload begins with
                           PAYLOAD (for example V, SB or !C); may be repeated
  --fault-count N          only the first N replies hit (for each --fault-on)

Vanishing (the terminal closes the line instead of answering, and ends):
  --vanish-after N         at the request after the first N for this terminal
  --vanish-on PAYLOAD      at the first request whose payload begins with
                           PAYLOAD

  --log FILE               the frame log goes to FILE (appended) instead of
                           standard error
  --help                   this text
  --version                the program's version

Texts are printable ASCII; track data and keys hold at most 93 characters.
)";
}

std::string version_text() { return "marbolin-sim " MARBOLIN_SIM_VERSION "\n"; }

}  // namespace sim
