// Terminal settings put back when the program is ended by a signal
// (interrupt, quit, hang-up, terminate, a closed output pipe): the console
// and the serial port. Settings applied through apply_mode are also taken
// back while the program is stopped (Ctrl-Z) and applied again when it
// continues in the foreground.
#pragma once

#include <termios.h>

// Remembers original for fd until forget_on_signal; at most four at a time.
void restore_on_signal(int fd, const termios& original);
void forget_on_signal(int fd);

// tcsetattr(fd, mode), remembered for SIGCONT; fd must be remembered already.
void apply_mode(int fd, const termios& mode);
