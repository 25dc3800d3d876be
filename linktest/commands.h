// The MARBOLIN terminal's commands. Every command takes the port (1..2) and the
// terminal (1..15) first. Results: 0 ok; -1 port; -2 terminal; -3 transaction
// failed or unexpected reply; -4 link not ready (init) or polling deadline
// passed; -5 keyboard length outside 1..9, or pump enable: pump not ready
// (0x10 and 0x08 clear); -6 pump: 0x10 set, 0x08 clear; -7 pump: 0x10 and 0x08
// set, or 0x04 set; -8 pump: 0x02 set.
#pragma once

#include <cstdint>

// 20 characters '0'/'1' (bits 0..4 of each of the first four data characters)
// and a NUL into out (21 bytes). A missing character counts as all bits clear.
void status_bit_text(const char* data, char* out);

std::int16_t cmd_link_init(std::int16_t port, std::int16_t terminal, char* status_out);
std::int16_t cmd_status(std::int16_t port, std::int16_t terminal, char* status_out);
// 0 whatever the terminal answers; acknowledged (when given) tells whether
// it answered with an ACK.
std::int16_t cmd_reset(std::int16_t port, std::int16_t terminal, bool* acknowledged = nullptr);
// Sends at most the first 11 characters of clock_text, ending the text there.
std::int16_t cmd_set_clock(std::int16_t port, std::int16_t terminal, char* clock_text);
std::int16_t cmd_display_upper(std::int16_t port, std::int16_t terminal, const char* text);
std::int16_t cmd_display_lower(std::int16_t port, std::int16_t terminal, const char* text);
// track_out receives at most 37 characters and a NUL.
std::int16_t cmd_read_card(std::int16_t port, std::int16_t terminal, std::int16_t seconds,
                           char* track_out);
// keys_out receives at most length characters and a NUL.
std::int16_t cmd_read_keys(std::int16_t port, std::int16_t terminal, std::int16_t seconds,
                           std::int16_t length, char* keys_out);
std::int16_t cmd_pump_enable(std::int16_t port, std::int16_t terminal, std::int16_t pump,
                             std::int16_t seconds);
// volume_out receives 5 digits, most significant first, and a NUL.
std::int16_t cmd_delivery_end(std::int16_t port, std::int16_t terminal, std::int16_t pump,
                              std::int16_t seconds, char* volume_out);
