/*
 * Runs a fixed test script against one terminal and turns the outcome into an exit code. Once the
 * port is set up, each group of steps sends its commands, keeps the result in last_result and has
 * Screen print the error or the success with its data. A failed step does not stop the run: Screen
 * remembers it for the exit code. Only a failed port set-up ends the run early. last_result is
 * shared, so it has to be shown before the next command replaces it.
 */
#include "sequence.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "commands.h"
#include "port.h"
#include "printable.h"

// 37 digits and the closing NUL; descramble_track stops at that NUL, so track characters from the
// 38th on stay as read.
const char track_key[38] = "3141592653589793238462643383279502884";

namespace {

constexpr std::int16_t port = 1;
constexpr std::int16_t speed_4800_7e1 = 3;
constexpr std::int16_t terminal = 1;
// The screen texts and prompts below spell out 60 seconds, 7 characters and 300 seconds as plain
// text, so a change to these constants needs the same change there.
constexpr std::int16_t reading_timeout_s = 60;
constexpr std::int16_t key_count = 7;
constexpr std::int16_t pump_timeout_s = 300;

std::int16_t last_result;
char status_text[30];
char clock_text[20];
char track_data[100];
char key_data[100];
char volume_text[6];

class Screen {
 public:
  Screen(std::ostream& out, KeyWait& keys) : out_(out), keys_(keys) {}

  // The attribute counts this as argument 1, so the format is 2. Text past 255 characters is cut
  // off.
  [[gnu::format(printf, 2, 3)]] void print(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out_ << text << std::flush;
  }

  void wait_key() {
    out_.flush();
    keys_.wait_key();
  }

  void pause() {
    print("\nPremi un tasto per continuare !");
    wait_key();
  }

  void error_line() {
    print("\nErrore di funzione: %d", last_result);
    errors_shown_ = true;
  }
  bool errors_shown() const { return errors_shown_; }

  // The result report: the error, or "\nFunzione OK" and the data line.
  void report(const char* data_format = nullptr, const char* data = nullptr) {
    if (last_result != 0) {
      error_line();
      return;
    }
    print("\nFunzione OK");
    // data_format needs exactly one %s, and data must then not be null, since it becomes a
    // string_view.
    if (data_format != nullptr) print(data_format, escape_unprintable(data).c_str());
  }

 private:
  std::ostream& out_;
  KeyWait& keys_;
  bool errors_shown_ = false;
};

// Called once per run, not between steps; report shows a buffer only after a result of 0.
void clear_buffers() {
  last_result = 0;
  std::memset(status_text, 0, sizeof status_text);
  std::memset(clock_text, 0, sizeof clock_text);
  std::memset(track_data, 0, sizeof track_data);
  std::memset(key_data, 0, sizeof key_data);
  std::memset(volume_text, 0, sizeof volume_text);
}

// Each caller replaces last_result with that of its own command before reporting, so the report is
// about that command and not about this prompt.
void prompt_on_terminal(const char* text) { last_result = cmd_display_upper(port, terminal, text); }

void link_and_clock(Screen& screen) {
  screen.print("\nInizializzazione collegamento *************");
  last_result = cmd_link_init(port, terminal, status_text);
  screen.report("\nStato sistema %s", status_text);

  screen.print("\nRichiesta stato del sistema *************");
  last_result = cmd_status(port, terminal, status_text);
  screen.report("\nStato sistema %s", status_text);

  screen.print("\nAggiornamento dell'orologio ***");
  std::strcpy(clock_text, "0112310193");
  last_result = cmd_set_clock(port, terminal, clock_text);
  screen.report();
  screen.pause();
}

void displays(Screen& screen) {
  screen.print("\nVisualizzazione messaggio display superiore ***");
  last_result = cmd_display_upper(port, terminal, "* Display superiore*");
  screen.report();
  screen.pause();

  screen.print("\nVisualizzazione messaggio display inferiore ***");
  last_result = cmd_display_lower(port, terminal, "*Display inferiore *");
  screen.report();
  screen.pause();
}

void card(Screen& screen) {
  screen.print("\nLettura scheda magnetica 60 secondi timeout ***");
  prompt_on_terminal("Lettura scheda 60sec");
  last_result = cmd_read_card(port, terminal, reading_timeout_s, track_data);
  if (last_result != 0) {
    screen.error_line();
  } else {
    screen.print("\nFunzione OK");
    screen.print("\nTraccia 2   :%s", escape_unprintable(track_data).c_str());
    // Works in place, so the track as read has to be printed first.
    descramble_track(track_data, track_key);
    screen.print("\nDecodificato:%s", escape_unprintable(track_data).c_str());
  }
  screen.pause();
}

void keyboard(Screen& screen) {
  screen.print("\nLettura tastiera, 7 char,  60 secondi timeout ***********");
  prompt_on_terminal("Tastier.7car. 60 sec");
  last_result = cmd_read_keys(port, terminal, reading_timeout_s, key_count, key_data);
  screen.report("\nDati letti:%s", key_data);
  screen.pause();
}

void pump_one(Screen& screen) {
  screen.print("\nAbilitazione erogatore 1,300 secondi timeout per inizio ****");
  prompt_on_terminal("Abil.pompa 1 300 sec");
  last_result = cmd_pump_enable(port, terminal, 1, pump_timeout_s);
  screen.report();

  screen.print("\nFine erogazione pompa 1, 300 secondi timeout per fine erog **");
  prompt_on_terminal("Fine  pompa 300 sec");
  last_result = cmd_delivery_end(port, terminal, 1, pump_timeout_s, volume_text);
  screen.report("\nVolume erogato in centilitri:%s", volume_text);
  screen.pause();
}

void pump_two(Screen& screen) {
  screen.print("\nAbilitazione erogatore 2, 300 secondi timeout per inizio ****");
  prompt_on_terminal("Abil.pompa 2 300 sec");
  last_result = cmd_pump_enable(port, terminal, 2, pump_timeout_s);
  if (last_result != 0)
    screen.error_line();
  else
    screen.print("\nAbilitazione erogatore 2 OK");

  screen.print("\nFine erogazione pompa 2, 300 secondi timeout per fine erog **");
  prompt_on_terminal("Fine pompa 2 300 sec");
  last_result = cmd_delivery_end(port, terminal, 2, pump_timeout_s, volume_text);
  screen.report("\nVolume erogato in centilitri:%s", volume_text);
  screen.pause();
}

// Whether the terminal acknowledged the reset.
bool closing(Screen& screen) {
  screen.print("\nMessaggio fine prova al Marbolin ***");
  last_result = cmd_display_upper(port, terminal, "Fine prova Marbolin!");
  // Checked at once, because the next command overwrites last_result.
  if (last_result != 0) screen.error_line();
  last_result = cmd_display_lower(port, terminal, "OK                  ");
  if (last_result != 0) screen.error_line();
  screen.pause();

  screen.print("\nReset terminale ******************");
  // Starts false, so a reset command that leaves it untouched counts as not acknowledged. The
  // screen lines after the reset do not depend on it; run_sequence reports it.
  bool reset_acknowledged = false;
  last_result = cmd_reset(port, terminal, &reset_acknowledged);
  screen.print("\nReset terminale OK");
  screen.print("\nFine programma per provare collegamento MARBOLIN");
  screen.print("\n**************************************************");
  return reset_acknowledged;
}

}  // namespace

// XORs each byte with the low three bits of the key character at the same place. With track_key
// the first is '3', which gives 3, so '5' (0x35) becomes '6' (0x36). The upper five bits of a byte
// never change.
void descramble_track(char* data, const char* key) {
  // The key is never read past its end, nor past the data's.
  for (int i = 0; data[i] != '\0' && key[i] != '\0'; ++i)
    data[i] = static_cast<char>(data[i] ^ (key[i] & 7));
}

int run_sequence(std::ostream& out, KeyWait& keys, std::ostream& problems,
                 bool end_with_line_end) {
  // Screen texts begin with a newline and have none at the end, so each way out of the run calls
  // this to close the last line when asked.
  const auto end_screen = [&] {
    if (end_with_line_end) out << '\n' << std::flush;
  };
  clear_buffers();
  Screen screen(out, keys);
  screen.print("\nPremi un tasto per partire !");
  screen.wait_key();
  screen.print("\nProgramma per provare collegamento MARBOLIN ");
  screen.print("\n**************************************************");

  screen.print("\nInizializzazione porta seriale **************");
  last_result = port_init(port, speed_4800_7e1);
  if (last_result != 0) {
    screen.error_line();
    end_screen();
    return exit_step_failed;
  }
  screen.print("\nFunzione OK");

  link_and_clock(screen);
  displays(screen);
  card(screen);
  keyboard(screen);
  pump_one(screen);
  pump_two(screen);
  const bool reset_acknowledged = closing(screen);
  end_screen();
  // An unacknowledged reset fails the run even when errors_shown() is false, as closing prints no
  // error line for it.
  if (!reset_acknowledged) {
    problems << "linktest: the terminal did not acknowledge the reset\n" << std::flush;
    return exit_step_failed;
  }
  return screen.errors_shown() ? exit_step_failed : exit_all_ok;
}
