// Link frames: one request frame to a terminal, one verified reply frame back.
//
//   request: STX address payload... cs-low cs-high ETX
//   reply:   STX address data... tail cs-low cs-high ETX   (at least 7 bytes)
#pragma once

#include <cstdint>

inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char ACK = 0x06;

// Frames and sends payload (which must be shorter than payload_limit), then
// collects the reply. 0: data (NUL-terminated, reply_out holds 100 bytes) and
// tail byte stored; -1 a request byte was not sent; -2 payload reached its
// limit; -3 no reply in time or overrun; -4 line error, checksum, address or
// no ETX within reply_limit. On failure reply_out and tail_out are untouched.
std::int16_t link_transact(std::int16_t index, char address, const char* payload,
                           std::int16_t payload_limit, char* reply_out,
                           std::int16_t reply_limit, char* tail_out);

// Collects one reply frame. 0 ok; -1 byte missing or overrun; -3 line error or
// checksum mismatch; -4 wrong address; -5 frame reached reply_limit.
std::int16_t recv_frame(std::int16_t index, char address, char* data_out,
                        std::int16_t reply_limit, char* tail_out);

// The checksum's two characters: 0x30 plus each half, low half first.
inline char checksum_low_digit(std::uint8_t cs) { return static_cast<char>(cs % 16 + 0x30); }
inline char checksum_high_digit(std::uint8_t cs) { return static_cast<char>(cs / 16 + 0x30); }
