// Terminal settings put back when the program is ended by a signal
// (interrupt, quit, hang-up, terminate): the console after a key wait in raw
// mode, the serial port after its set-up.
#pragma once

#include <termios.h>

// Remembers original for fd until forget_on_signal; at most four at a time.
void restore_on_signal(int fd, const termios& original);
void forget_on_signal(int fd);
