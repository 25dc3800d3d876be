// Standard error for linktest's messages. The screen texts begin with a
// newline and end without one, so a message written while they share a
// terminal (or a file) would land at the end of a step's title: there each
// message is written as "\n<text>", like a screen text; elsewhere as a plain
// line "<text>\n".
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

class ProblemLines final : public std::streambuf {
 public:
  ProblemLines(int fd, bool shares_screen) : fd_(fd), shares_screen_(shares_screen) {}

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void emit();
  int fd_;
  bool shares_screen_;
  std::string line_;
};

// Whether the two descriptors write to the same file, terminal or pipe.
bool same_file(int fd_a, int fd_b);

class ProblemStream final : public std::ostream {
 public:
  // Standard error, sharing the screen when it is the same file as standard output.
  ProblemStream();
  ProblemStream(int fd, bool shares_screen);

 private:
  ProblemLines lines_;
};
