#pragma once
// The report file of a run, written whole through a temporary file.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "numeric/text_sink.h"
#include "report/output_file.h"

namespace migrastat {

// A write, flush or close of the report that failed (a full disk, an I/O
// error): carries the message, which names the report and the cause.
class ReportWriteFailure : public std::runtime_error {
 public:
  explicit ReportWriteFailure(const std::string& message) : std::runtime_error(message) {}
};

// The report file of a run, a StagedFile. It is written into a temporary
// file in the report's folder and renamed into place by close(), so that the report at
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
  // Removes the temporary file; the previous report, if any, stays. A file
  // that a checkpoint names (namedByCheckpoint) is closed and left in place
  // instead, whatever ends the run, so that the checkpoint stays resumable.
  void abandon();
  // A checkpoint now names the temporary file (also after resume()).
  void namedByCheckpoint() { namedByCheckpoint_ = true; }
  // Goes on with the temporary file writingPath of a report an earlier run
  // wrote in part (kept by keep()): cut to its first length bytes and
  // written on from there, renamed onto path by close(). False when it
  // cannot be opened or holds fewer bytes.
  bool resume(const std::string& path, const std::string& writingPath, std::uint64_t length);
  // Writes what is left, syncs and closes the file, and leaves it where it
  // is for a later run to resume; the previous report stays.
  void keep();
  // Bytes written since the file was opened or cut, those not yet flushed included.
  std::uint64_t size() const { return size_; }

  void write(std::string_view bytes) override;
  void flush() override;

  // Where the bytes go while the report is open: the temporary file, or the
  // path itself when it is written directly.
  const std::string& writingPath() const { return file_.writingPath(); }
  bool isOpen() const { return file_.isOpen(); }
  // The system's error (errno) of the last open that could not create the
  // file (EISDIR for a folder, ENOENT for an empty name, EACCES for a report
  // that may not be written).
  int openError() const { return openError_; }

 private:
  // Throws for a write that failed, now or before.
  void checkWritten();
  [[noreturn]] void fail(const char* what, int error);

  StagedFile file_;
  int openError_ = 0;
  std::string path_;
  std::uint64_t size_ = 0;
  bool namedByCheckpoint_ = false;
};

}  // namespace migrastat
