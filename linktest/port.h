// Serial port access through the BIOS serial services, and the millisecond
// deadlines every wait of the link tester is measured against.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/int14.h"

// The register records shared by every BIOS call.
extern Regs in_regs;
extern Regs out_regs;

// Nonzero: the next recv_byte receives the first byte of a reply frame.
extern std::int16_t first_byte_pending;

// Status polls allowed while waiting for a byte after the first of a frame.
extern const double poll_limit;

// Every function below works through the BIOS and the clock of the bound
// link state (link_state.h).

// port 1..2, speed code 1..4 (1200, 2400, 4800, 9600 baud; 7 data bits, even
// parity, 1 stop bit). 0; -1 port out of range; -2 speed out of range;
// -3 the device could not be opened or set up.
std::int16_t port_init(std::int16_t port, std::int16_t speed);

// index is the 0-based BIOS port index. 0 sent; -1 transmitter not ready
// within 200 ms (nothing written); -2 the BIOS reported a send time-out.
std::int16_t send_byte(std::int16_t index, char ch);

// 0 character stored; -1 none in time; -2 overrun while waiting; -3 line
// error on receive (nothing stored).
std::int16_t recv_byte(std::int16_t index, char* out);

// One status request (BIOS function 3); returns AH, the line status.
std::uint8_t line_status(std::int16_t index);

// Drops whatever has arrived since the last reply was collected, so that a
// late reply cannot be taken for the answer to the next request. Returns the
// number of characters dropped (at most 256).
int discard_input(std::int16_t index);

// After a failed transaction: drops whatever arrives until the line has been
// quiet for 20 ms (300 ms once late replies have been seen), for at most 2 s,
// so that the rest of a late or broken reply cannot pair with the next request.
// Bytes that come after the line was found empty are a late reply.
void settle_line(std::int16_t index);

// A well-formed reply that is not one the request can have: the terminal
// answers late, and the line is settled the longer way from now on.
void reply_out_of_step(std::int16_t index);

std::int32_t ms_clock();
std::int32_t deadline_ms(std::int32_t ms);
std::int32_t deadline_s(std::int32_t s);
// A deadline has passed once the clock has reached it.
bool deadline_passed(std::int32_t deadline);
