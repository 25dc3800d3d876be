/*
 * Decodes marked bytes with a small state machine into a ring buffer. mark_ outlives the call, so
 * a mark split between two reads is still recognised. pop needs empty() to be false.
 */
#include "platform/receive_queue.h"

void ReceiveQueue::feed(const std::uint8_t* raw, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = raw[i];
    switch (mark_) {
      case Mark::none:
        if (byte == 0xFF)
          mark_ = Mark::after_ff;
        else
          push(byte, false);
        break;
      case Mark::after_ff:
        mark_ = Mark::none;
        if (byte == 0x00) {
          mark_ = Mark::after_ff_00;
        } else if (byte == 0xFF) {
          push(0xFF, false);
        } else {  // not a mark after all
          push(0xFF, false);
          // Looks at the byte again as an ordinary one: 0xFF 0x41 gives two characters, the case
          // room() keeps a spare place for.
          --i;
        }
        break;
      case Mark::after_ff_00:
        mark_ = Mark::none;
        push(byte, true);
        break;
    }
  }
}

ReceivedChar ReceiveQueue::pop() {
  const ReceivedChar c = chars_[head_];
  head_ = (head_ + 1) % capacity;
  --size_;
  return c;
}

void ReceiveQueue::clear() {
  mark_ = Mark::none;
  head_ = 0;
  size_ = 0;
}

void ReceiveQueue::push(std::uint8_t value, bool line_error) {
  if (size_ == capacity) return;  // room() keeps callers from getting here
  chars_[(head_ + size_) % capacity] = {value, line_error};
  ++size_;
}
