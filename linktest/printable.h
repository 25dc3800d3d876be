// Text from the line made safe for a screen or a log line.
#pragma once

#include <string>
#include <string_view>

// Every byte outside printable ASCII (and every byte in also), as \xNN with
// two upper-case hex digits; the rest unchanged. An ESC sequence from the
// terminal cannot clear or recolour the operator's screen.
std::string escape_unprintable(std::string_view text, std::string_view also = {});
