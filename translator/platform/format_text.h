// printf-style formatting into a string, for the console and the output files.
#pragma once

#include <cstdarg>
#include <string>

std::string format_text(const char* fmt, va_list ap);
