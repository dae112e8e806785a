#include "report/report.h"

#include <cstring>

namespace migrastat {

// The stream's buffer (reserved when the file is constructed) gathers the
// bytes before they go to the file, so that writing during the iterations
// allocates nothing.

Report::~Report() { abandon(); }

bool Report::open(const std::string& path) {
  abandon();
  openError_ = file_.open(path);
  if (openError_ != 0) return false;
  path_ = path;
  size_ = 0;
  namedByCheckpoint_ = false;
  return true;
}

bool Report::resume(const std::string& path, const std::string& writingPath, std::uint64_t length) {
  abandon();
  if (file_.resume(writingPath, length) != 0) return false;
  path_ = path;
  size_ = length;
  namedByCheckpoint_ = true;
  return true;
}

void Report::keep() {
  if (!file_.isOpen()) return;
  if (const int error = file_.keep()) fail("write", error);
}

void Report::write(std::string_view bytes) {
  if (!file_.isOpen()) return;
  size_ += bytes.size();
  file_.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  checkWritten();
}

void Report::flush() {
  if (!file_.isOpen()) return;
  file_.flush();
  checkWritten();
}

void Report::checkWritten() {
  if (const int error = file_.error()) fail("write", error);
}

void Report::close() {
  if (!file_.isOpen()) return;
  if (const int error = file_.commit(namedByCheckpoint_)) fail(file_.replaceFailed() ? "replace" : "write", error);
}

void Report::abandon() {
  // A file a checkpoint names is what a resumed run goes on with.
  if (namedByCheckpoint_)
    file_.release();
  else
    file_.abandon();
}

void Report::fail(const char* what, int error) {
  const std::string message = std::string("Can't ") + what + " output file " + path_ + ": " + std::strerror(error);
  abandon();
  throw ReportWriteFailure(message);
}

}  // namespace migrastat
