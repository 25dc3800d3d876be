// Terminal replies the tests send over the line, byte for byte.
#pragma once

#include <string>

// Terminal 1 acknowledges a request: STX, its address, ACK, the checksum, ETX.
inline const std::string ack_reply_from_1("\x02\x31\x06\x30\x35\x30\x03", 7);
