// The files of a run: named relative to the source's folder, inputs opened
// and outputs created and closed with every failure reported.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "fixed_text.h"
#include "platform/files.h"

struct Translator;

// The configured installation's data folder (set by the build).
#ifndef KALDO_DATADIR
#define KALDO_DATADIR "/usr/local/share"
#endif

// The path of a file of the run: the source's folder and the name.
std::string run_path(const Translator& t, std::string_view name);

// Opens an input of the run for reading; when it cannot be opened, one line
// on standard error names it and tells why, and the result is null.
std::unique_ptr<InStream> open_input(Translator& t, std::string_view name);

// Creates the program files, the symbol report and (with a listing) the
// listing; error 3 for each one that cannot be created, with its name and
// the reason on standard error.
void create_outputs(Translator& t);

// Closes one output; error 40 with its name and the reason when a write or
// the close failed.
void close_output(Translator& t, std::unique_ptr<OutStream>& stream, const Text<13>& name);

// Closes the program files and the symbol report, then the listing, so
// that a failure of the first three still reaches the listing.
void close_outputs(Translator& t);

// keep_outputs() for kaldo's own runs; a run in memory has no outputs on
// the interrupt's list, and leaves the list alone.
void keep_run_outputs(const Translator& t);

// The keyword file to load: the file named by KALDO_OVL when it is set,
// else the first of KALDO.OVL in the source's folder, the copy installed
// beside the program (../share/kaldo/) and the copy in the configured data
// folder that exists. Empty when there is none; then one line on standard
// error names every place looked at, after the program's name.
std::string find_keyword_file(Translator& t, std::string_view program = "kaldo");
