#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "numeric/text_sink.h"

namespace migrastat {

// A write, flush or close of the report that failed (a full disk, an I/O
// error): carries the message, which names the report and the cause.
class ReportWriteFailure : public std::runtime_error {
 public:
  explicit ReportWriteFailure(const std::string& message) : std::runtime_error(message) {}
};

// The report file of a run. It is written into a temporary file in the
// report's folder and renamed into place by close(), so that the report at
// its path is always a whole one: the previous report until the run ends,
// the new one after. A run that is stopped abandons the temporary file and
// leaves the previous report as it was. A path that names something other
// than a regular file (a device such as /dev/null, a FIFO) is written
// directly. Every write, flush and close is checked: a failure throws
// ReportWriteFailure and the temporary file is removed. Writes to a report
// that is not open are lost.
class Report final : public TextSink {
 public:
  Report() = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  // Abandons a report still open.
  ~Report() override;

  // Creates the temporary file; false when the report cannot be created
  // there (a folder that does not exist or cannot be written, a path that
  // names a folder or a file that cannot be written).
  bool open(const std::string& path);
  // Writes what is left, closes and renames into place. Throws
  // ReportWriteFailure, leaving the previous report.
  void close();
  // Removes the temporary file; the previous report, if any, stays.
  void abandon();

  void write(std::string_view bytes) override;
  void flush() override;

  // Where the bytes go while the report is open: the temporary file, or the
  // path itself when it is written directly.
  const std::string& writingPath() const { return writingPath_; }
  bool isOpen() const { return fd_ >= 0; }

 private:
  void writeOut(std::string_view bytes);
  [[noreturn]] void fail(const char* what, int error);

  int fd_ = -1;
  bool direct_ = false;
  std::string path_;
  std::string target_;  // the file renamed onto: path_, or the file its link names
  std::string writingPath_;
  std::string buffer_;
};

}  // namespace migrastat
