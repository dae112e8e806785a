/*
 * Opens the genotype file as a descriptor that one GenotypeFile owns, and reads it from there to
 * its end into a single string. Failures to open come back through errno, failures to read through
 * ReadResult, whose error the message functions put into words.
 */
#include "data/genotype_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system_files.h"

namespace migrastat {

std::optional<GenotypeFile> GenotypeFile::open(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  int fd;
  // A signal can interrupt the open, which is then simply tried again.
  do fd = platform::openFile(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  platform::FileStatus info;
  const bool known = platform::statDescriptor(fd, info) == 0;
  if (!known || S_ISDIR(info.st_mode)) {
    // The error is kept across close, which may set errno itself.
    const int error = known ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return std::nullopt;
  }
  return GenotypeFile(fd);
}

// The source is left with -1, so that only one destructor closes the descriptor.
GenotypeFile::GenotypeFile(GenotypeFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

GenotypeFile::~GenotypeFile() {
  if (fd_ >= 0) ::close(fd_);
}

GenotypeFile::ReadResult GenotypeFile::readAll(std::size_t limit) {
  ReadResult result;
  std::string& bytes = result.bytes;
  // A regular file's size is a good first guess; a pipe grows as it reads.
  platform::FileStatus info;
  if (platform::statDescriptor(fd_, info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), limit) + 1);
  constexpr std::size_t kChunk = 1 << 16;
  std::size_t used = 0;
  for (;;) {
    // One byte past the limit tells a file of exactly the limit from a longer one.
    if (bytes.size() < used + kChunk) bytes.resize(std::min(used + kChunk, limit + 1));
    // The buffer can be full here only at limit + 1 bytes. With a limit of 100, a file of 100
    // bytes leaves one byte free and the next read returns 0, while a longer one fills it.
    if (used == bytes.size()) {
      result.status = ReadStatus::TooLarge;
      bytes = std::string();
      return result;
    }
    const ssize_t n = ::read(fd_, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The status stays Failed, its initial value.
      result.error = errno;
      bytes = std::string();
      return result;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  // Cuts off the part of the last chunk that no read filled.
  bytes.resize(used);
  result.status = ReadStatus::Read;
  return result;
}

std::string genotypeFileTooLargeMessage(std::size_t limit) {
  return "The genotype file is larger than " + std::to_string(limit >> 20) + " MiB, the most a run reads.";
}

std::string genotypeFileReadFailedMessage(int error) {
  return std::string("The genotype file could not be read: ") + std::strerror(error) + ".";
}

}  // namespace migrastat
