// The interactive test of a MARBOLIN terminal: address 1 on COM1, every
// command in a fixed order, a key wait between groups of steps.
#pragma once

#include <ostream>

#include "platform/key_wait.h"

// Runs the whole test; every text goes to out, flushed as soon as it is
// written. Returns the exit code: 0 when every step succeeded, 1 when any
// step printed "Errore di funzione" (a failed port set-up included) or the
// terminal did not acknowledge the reset, which the screen shows as done
// and problems is told of. With end_with_line_end the screen's last text is
// ended by a line end before anything goes to problems.
int run_sequence(std::ostream& out, KeyWait& keys, std::ostream& problems,
                 bool end_with_line_end = false);

// The descrambling key of the card's track data: 37 decimal digits, one per
// character position.
extern const char track_key[38];

// Inverts in each character of data the low three bits selected by the key
// digit at the same position, up to data's NUL (or the key's, if shorter).
void descramble_track(char* data, const char* key);
