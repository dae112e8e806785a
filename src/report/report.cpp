#include "report/report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system_files.h"
#include "report/output_file.h"

namespace migrastat {
namespace {

// Bytes gathered before they go to the file; reserved when the report opens,
// so that writing during the iterations allocates nothing.
constexpr std::size_t kBufferSize = std::size_t{1} << 16;

int openForWriting(const std::string& path, int flags) {
  int fd;
  do fd = platform::openFile(path, O_WRONLY | O_CLOEXEC | flags, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

Report::~Report() { abandon(); }

bool Report::open(const std::string& path) {
  abandon();
  openError_ = 0;
  if (path.empty() || path.back() == '/') return false;
  platform::FileStatus info;
  const bool exists = platform::statPath(path, info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return false;
  direct_ = exists && !S_ISREG(info.st_mode);
  if (direct_) {
    fd_ = openForWriting(path, O_TRUNC);
    writingPath_ = path;
  } else {
    // An existing report that may not be written is refused, as it would be
    // without the temporary file.
    if (exists && platform::canWrite(path) != 0) return false;
    // A symbolic link keeps pointing at the report: the file it names is
    // the one replaced.
    target_ = renameTarget(path, exists);
    fd_ = createTemporaryFile(target_, 0666, writingPath_);
    const int error = errno;
    if (fd_ >= 0 && exists) platform::copyPermissions(fd_, info.st_mode & 07777);
    // A writable report in a folder that is not: written in place, as before.
    if (fd_ < 0 && exists && (error == EACCES || error == EPERM)) {
      direct_ = true;
      fd_ = openForWriting(path, O_TRUNC);
      writingPath_ = path;
    }
  }
  if (fd_ < 0) {
    openError_ = errno;
    writingPath_.clear();
    return false;
  }
  path_ = path;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  size_ = 0;
  namedByCheckpoint_ = false;
  return true;
}

bool Report::resume(const std::string& path, const std::string& writingPath, std::uint64_t length) {
  abandon();
  platform::FileStatus info;
  if (platform::statPath(writingPath, info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) < length)
    return false;
  fd_ = openForWriting(writingPath, O_NOFOLLOW);
  if (fd_ < 0) return false;
  if (platform::truncateAndSeekEnd(fd_, length) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  direct_ = writingPath == path;
  path_ = path;
  platform::FileStatus reportInfo;
  target_ = renameTarget(path, platform::statPath(path, reportInfo) == 0);
  writingPath_ = writingPath;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  size_ = length;
  namedByCheckpoint_ = true;
  return true;
}

void Report::keep() {
  if (fd_ < 0) return;
  flush();
  if (platform::syncDescriptor(fd_) != 0 && errno != EINVAL) fail("write", errno);
  const int fd = fd_;
  fd_ = -1;
  writingPath_.clear();
  buffer_.clear();
  if (::close(fd) != 0 && errno != EINTR) fail("write", errno);
}

void Report::write(std::string_view bytes) {
  if (fd_ < 0) return;
  size_ += bytes.size();
  if (buffer_.size() + bytes.size() > kBufferSize) {
    flush();
    if (bytes.size() > kBufferSize) {
      writeOut(bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void Report::flush() {
  if (fd_ < 0 || buffer_.empty()) return;
  writeOut(buffer_);
  buffer_.clear();
}

void Report::writeOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Report::close() {
  if (fd_ < 0) return;
  flush();
  // The bytes reach the disk before the name points at them.
  if (!direct_ && platform::syncDescriptor(fd_) != 0 && errno != EINVAL) fail("write", errno);
  const int fd = fd_;
  fd_ = -1;
  // A failed close is a write that failed late (a network file system).
  if (::close(fd) != 0 && errno != EINTR) fail("write", errno);
  if (!direct_ && platform::replaceFile(writingPath_, target_) != 0) fail("replace", errno);
  writingPath_.clear();
  buffer_.clear();
}

void Report::abandon() {
  if (fd_ == -1 && writingPath_.empty()) return;
  if (fd_ >= 0) ::close(fd_);
  // A file a checkpoint names is what a resumed run goes on with.
  if (!direct_ && !writingPath_.empty() && !namedByCheckpoint_) platform::removeFile(writingPath_);
  fd_ = -1;
  writingPath_.clear();
  buffer_.clear();
}

void Report::fail(const char* what, int error) {
  const std::string message = std::string("Can't ") + what + " output file " + path_ + ": " + std::strerror(error);
  abandon();
  throw ReportWriteFailure(message);
}

}  // namespace migrastat
