// Interrupt 14h over Linux termios: COM1 and COM2 are serial devices (or
// pseudo-terminals) named by LINKTEST_COM1 and LINKTEST_COM2.
#pragma once

#include <termios.h>

#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/int14.h"

// The device settings for a BIOS line format byte (speed, parity, stop bits,
// word length), in raw mode, modem lines ignored, bad characters marked.
// Without framing (a pseudo-terminal) word length and parity are left at 8
// bits without parity, the only setting such a device keeps.
termios line_settings(const termios& base, std::uint8_t format, bool with_framing);

class SerialDevice;

class TermiosInt14 final : public Int14 {
 public:
  // Reasons for a failed set-up go to errors, one line each.
  TermiosInt14(std::string com1, std::string com2, std::ostream& errors);
  ~TermiosInt14() override;  // puts the devices' original settings back
  void call(const Regs& in, Regs& out) override;

  // The settings read back from the device after its last set-up.
  std::optional<termios> settings_read_back(int index) const;

 private:
  void report_hang_up(const SerialDevice& device);  // once for the run

  std::array<std::unique_ptr<SerialDevice>, 2> devices_;
  std::ostream& errors_;
  bool hang_up_reported_ = false;
};

// The device named by variable, or fallback when it is unset or empty.
std::string device_from_env(const char* variable, const char* fallback);
