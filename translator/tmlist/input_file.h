// Reading an input file whole, refusing anything that is not a regular file.
#pragma once

#include <string>

enum class InputState { kRead, kAbsent, kUnreadable };

// Reads the file a DOS-style name stands for into bytes. kAbsent when no
// such file exists; kUnreadable, with the reason, when it exists but is not
// a regular file (a folder, a FIFO, a device) or cannot be read. A FIFO
// is never waited on.
InputState read_input(const std::string& name, std::string& bytes, std::string& reason);
