// The time of a run: read once, for the trailers of both program files and
// for STAMP, or taken from SOURCE_DATE_EPOCH (in UTC) for reproducible files.
#pragma once

#include <ctime>
#include <string>

struct Translator;

// Reads SOURCE_DATE_EPOCH into the time of the run when it is set (not
// empty). False when its value is no whole number of seconds since
// 1970-01-01 00:00:00 UTC up to the end of year 9999; *refused then holds
// the value.
bool take_source_date_epoch(Translator& t, std::string* refused);

// The 24-character time text of the run ("Www Mmm dd hh:mm:ss yyyy"); the
// clock is read at the first call when the time is not yet fixed. Sets ltime.
std::string run_time_text(Translator& t);
