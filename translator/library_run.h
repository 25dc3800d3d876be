// kaldo's translation as a library call: both passes on one source, its
// files read through a SourceFiles, its outputs dropped, the screen and
// the key wait those of the state's Console. Every way the run ends comes
// back here, with the state left as the run left it, for reading.
#pragma once

#include <string>

#include "library_io.h"

struct Translator;

// How a run in memory ended.
enum class LibraryRunEnd {
  kComplete,    // both passes ran; t.err_count says how it went
  kAborted,     // a fatal error ended it (already reported)
  kBadName,     // the source's file name does not fit an 8.3 name
};

// Translates the source at path (an absolute or relative file path) with a
// fresh state t. The keyword file is looked for as kaldo looks for it,
// from the source's folder.
LibraryRunEnd translate_in_memory(Translator& t, const std::string& path, SourceFiles& files,
                                  RunObserver* observer = nullptr);
