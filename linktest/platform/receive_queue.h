// Characters read from a serial device whose driver marks bad characters
// (PARMRK): 0xFF 0x00 c is c received with a parity or framing error (0xFF
// 0x00 0x00 also a break), 0xFF 0xFF is a plain 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>

struct ReceivedChar {
  std::uint8_t value;
  bool line_error;
};

class ReceiveQueue {
 public:
  static constexpr std::size_t capacity = 1024;

  // Decodes raw bytes; an unfinished mark is held until the next call.
  // Never give more than room() bytes.
  void feed(const std::uint8_t* raw, std::size_t count);
  // Raw bytes that feed surely has space for.
  std::size_t room() const { return capacity - size_ - 1; }
  bool empty() const { return size_ == 0; }
  ReceivedChar pop();
  void clear();

 private:
  void push(std::uint8_t value, bool line_error);

  enum class Mark { none, after_ff, after_ff_00 };
  Mark mark_ = Mark::none;
  ReceivedChar chars_[capacity] = {};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};
