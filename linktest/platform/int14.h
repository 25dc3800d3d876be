// BIOS serial port services (interrupt 14h) as seen by the link tester: AH
// selects the function, AL carries the character or line format, DX the port.
#pragma once

#include <cstdint>

struct Regs {
  std::uint8_t al = 0;
  std::uint8_t ah = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;  // set by function 0 when the port could not be set up at all
};

namespace bios {
inline constexpr std::uint8_t init_port = 0;
inline constexpr std::uint8_t send_char = 1;
inline constexpr std::uint8_t receive_char = 2;
inline constexpr std::uint8_t port_status = 3;

// Line status bits (AH).
inline constexpr std::uint8_t data_ready = 0x01;
inline constexpr std::uint8_t overrun_error = 0x02;
inline constexpr std::uint8_t parity_error = 0x04;
inline constexpr std::uint8_t transmitter_ready = 0x20;  // holding register empty
inline constexpr std::uint8_t transmitter_empty = 0x40;
inline constexpr std::uint8_t timed_out = 0x80;
}  // namespace bios

class Int14 {
 public:
  virtual ~Int14() = default;
  virtual void call(const Regs& in, Regs& out) = 0;
};
