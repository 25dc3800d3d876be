// Where the protocol trace goes: a file named by LINKTEST_TRACE, appended to.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // line comes without its newline.
  virtual void write_line(std::string_view line) = 0;
};

// Opened without blocking, so that a FIFO nobody reads cannot hold the
// program; a write that fails is reported once on errors and ends the trace.
class TraceFile final : public TraceSink {
 public:
  ~TraceFile() override;
  // nullptr when the file cannot be opened; the reason goes to errors.
  static std::unique_ptr<TraceFile> open(const std::string& path, std::ostream& errors);
  void write_line(std::string_view line) override;

 private:
  TraceFile(int fd, std::string path, std::ostream& errors)
      : fd_(fd), path_(std::move(path)), errors_(errors) {}
  int fd_;
  std::string path_;
  std::ostream& errors_;
  bool failed_ = false;
};

// The trace named by the environment variable, or nullptr when it is unset or empty.
std::unique_ptr<TraceFile> open_trace_from_env(const char* variable, std::ostream& errors);
