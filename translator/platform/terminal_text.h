// Bytes of the source or the command line as a terminal is to show them.
#pragma once

#include <string>
#include <string_view>

// Appends bytes to out with each control byte other than tab and LF (so a
// lone CR too), and DEL, as \xNN with two upper-case hex digits: an ESC
// sequence in a source cannot clear or recolour the screen. Bytes from
// 0x80 up are kept.
void append_for_terminal(std::string& out, std::string_view bytes);
