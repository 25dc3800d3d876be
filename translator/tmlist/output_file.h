// Writing a whole text to the file that -o names.
#pragma once

#include <string>
#include <string_view>

// Writes text to path, never waiting to open it: a FIFO that nobody reads
// is refused at once. A regular file, or a new one, gets the text through a
// temporary file in its folder that is renamed over it when whole, so that
// a failed write leaves the old file as it was (or none); the old file's
// mode is kept. A FIFO with a reader or a device (/dev/null, a terminal)
// is written directly, and so is the file that standard output or error
// goes to (/dev/stdout), through that stream. False, with the reason, when
// the text did not land whole.
bool write_output(const std::string& path, std::string_view text, std::string& reason);
