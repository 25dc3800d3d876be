// A translation run inside another program (an editor's language server):
// its sources read through a provider that may hold unsaved text, its
// outputs dropped and nothing put on the interrupt's list, each error and
// declaration handed to an observer. kaldo itself sets none of these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

struct Translator;

// Where the sources of a run come from.
class SourceFiles {
 public:
  virtual ~SourceFiles() = default;
  // The file a run path names (before the DOS look-up), as kaldo reads it;
  // null when it cannot be opened, with the reason in *why. This one reads
  // the disk as kaldo does.
  virtual std::unique_ptr<InStream> open(const std::string& path, std::string* why) {
    return InStream::open(path, why);
  }
};

// Told of what a run finds, while the state still shows where it stands.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Error er_cod is being reported (before it is counted).
  virtual void error(const Translator&, int16_t /*er_cod*/, std::string_view /*detail*/) {}
  // Symbol entry `entry` has just been added.
  virtual void declared(const Translator&, int16_t /*entry*/) {}
  // The name in token has just been found to mean symbol entry `entry`.
  virtual void used(const Translator&, int16_t /*entry*/) {}
  // A note on the error just reported, at its place (the note's text).
  virtual void noted(const Translator&, std::string_view /*text*/) {}
  // The name in token is the scope a `procedure` gives the next lookup.
  virtual void scope_named(const Translator&) {}
  // Pass 1 skips a false #IF block: begins at its #IF line, then, unless
  // the input ends first, at the line that ends the skip.
  virtual void false_block(const Translator&, bool /*begins*/) {}
};
