/*
 * Writes files so that a reader finds either the previous content or the complete new one.
 * StagedFile opens a randomly named temporary file beside the target, its stream fills a
 * DescriptorBuffer, and commit drains, syncs if asked, closes and renames. A write error stays in
 * the buffer until commit, flush or keep reports it, so callers needn't check each write. Targets
 * that can't be staged are written directly. Calls run from open or resume to one of commit, keep,
 * release or abandon.
 */
#include "report/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/system_files.h"

namespace migrastat {
namespace {

constexpr std::size_t kStreamBufferSize = std::size_t{1} << 16;
constexpr char kNameAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Less the terminating null: 62 characters.
constexpr std::size_t kNameAlphabetSize = sizeof kNameAlphabet - 1;
constexpr std::string_view kTemporarySuffix = ".tmp";

// Keeps the separator, so folderOf(path) + nameOf(path) is path again: "out/run.txt" splits into
// "out/" and "run.txt". A bare name gives an empty folder.
std::string folderOf(const std::string& path) {
  const std::size_t slash = platform::lastSeparator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = platform::lastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Random letters and digits from the kernel's generator (std::random_device
// where that fails); nothing of the chain's generator.
std::string randomName() {
  unsigned char bytes[kTemporaryNameRandomChars];
  if (platform::randomBytes(bytes, sizeof bytes) < sizeof bytes) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string name;
  // 256 = 4 * 62 + 8: the few values above the last whole round are drawn
  // again, so that every character is equally likely.
  for (unsigned char b : bytes) {
    // Bytes from 248 to 255 are redrawn; taken modulo 62 they would favour the first eight
    // letters.
    while (b >= 4 * kNameAlphabetSize) {
      std::random_device device;
      b = static_cast<unsigned char>(device());
    }
    name += kNameAlphabet[b % kNameAlphabetSize];
  }
  return name;
}

// Has no O_CREAT, so a missing file is an error and not created.
int openExisting(const std::string& path, int flags) {
  int fd;
  do fd = platform::openFile(path, O_WRONLY | O_CLOEXEC | flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes fd; a failed close is a write that failed late (a network file system).
int closeReporting(int fd) {
  // EINTR counts as closed: a second close could hit a descriptor that has since been given to
  // another file.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace

int createTemporaryFile(const std::string& target, platform::FileMode mode, std::string& path) {
  const std::string stem = folderOf(target) + "." + nameOf(target) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = stem + randomName() + std::string(kTemporarySuffix);
    int fd;
    do fd = platform::openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    // Only a name already taken is worth another draw; any other error would come back with every
    // name.
    if (errno != EEXIST) break;
  }
  // Saved first, because clearing the string is not bound to leave errno alone.
  const int error = errno;
  path.clear();
  errno = error;
  return -1;
}

std::string temporaryFileTarget(const std::string& path) {
  const std::string name = nameOf(path);
  // The part after NAME: a dot, 12 random characters and ".tmp", 17 in all. With the leading dot
  // and at least one character of NAME, the shortest name that passes has 19.
  const std::size_t tail = 1 + kTemporaryNameRandomChars + kTemporarySuffix.size();
  if (name.size() < 2 + tail || name[0] != '.' ||
      name.compare(name.size() - kTemporarySuffix.size(), kTemporarySuffix.size(), kTemporarySuffix) != 0)
    return {};
  const std::size_t dot = name.size() - tail;
  if (name[dot] != '.') return {};
  // strchr also finds the terminating null of the alphabet, so a null character in the name needs
  // its own test.
  for (std::size_t k = dot + 1; k < dot + 1 + kTemporaryNameRandomChars; ++k)
    if (std::strchr(kNameAlphabet, name[k]) == nullptr || name[k] == '\0') return {};
  return folderOf(path) + name.substr(1, dot - 1);
}

std::string writeImportCopy(std::string_view bytes) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  // No file of this name is made; it only gives the temporary file its folder and stem.
  const std::string target = platform::pathText((ec ? std::filesystem::path("/tmp") : folder) / "migrastat-import");
  std::string path;
  const int fd = createTemporaryFile(target, 0600, path);
  if (fd < 0) return {};
  const bool written = writeAllBytes(fd, bytes);
  // The error is fixed before the descriptor is closed and the file removed, as both may change
  // errno. On success the file stays, and removing it is up to the caller.
  const int error = written ? closeReporting(fd) : errno;
  if (!written) ::close(fd);
  if (!written || error != 0) {
    platform::removeFile(path);
    errno = error;
    return {};
  }
  return path;
}

// write may take only part of the bytes, so the loop goes on with the rest. Empty input succeeds
// without a call.
bool writeAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this a descriptor that accepts nothing would keep the loop running for ever.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int replaceFileWhole(const std::string& path, std::string_view bytes, const WholeFileOptions& options) {
  StagedFile file;
  if (const int error = file.open(path, options)) return error;
  // A failure here is not checked because the buffer keeps it and commit returns it.
  file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.commit();
}

DescriptorBuffer::DescriptorBuffer() {
  buffer_.resize(kStreamBufferSize);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// Starts afresh: an earlier error and bytes still buffered are forgotten.
void DescriptorBuffer::attach(int fd, std::uint64_t position) {
  fd_ = fd;
  error_ = 0;
  written_ = position;
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// error_ outlives the descriptor, so error() can still be asked until the next attach.
bool DescriptorBuffer::detach() {
  const bool drained = drain();
  fd_ = -1;
  return drained;
}

// Puts the buffered bytes out and empties the buffer, even when the write fails. After a first
// error nothing more is written, so no later bytes follow a gap. Without a descriptor it succeeds
// only if nothing was pending.
bool DescriptorBuffer::drain() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (error_ != 0 || fd_ < 0) return error_ == 0 && pending == 0;
  if (pending > 0 && !writeAllBytes(fd_, std::string_view(buffer_.data(), pending))) {
    error_ = errno;
    return false;
  }
  written_ += pending;
  return true;
}

// Called when the buffer is full. Draining makes room for c; an eof argument asks for the draining
// alone.
DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
  // Nothing to put (an empty text may have no bytes at all to point at).
  if (n <= 0) return 0;
  const std::size_t count = static_cast<std::size_t>(n);
  // Text that fits is only copied. With 65,000 bytes buffered, 1,000 more don't fit in the 536
  // left, so the buffer is drained and then takes them.
  if (count > static_cast<std::size_t>(epptr() - pptr())) {
    if (!drain()) return 0;
    // Text as large as the buffer goes straight to the file, after the drain above so that the
    // bytes keep their order.
    if (count >= buffer_.size()) {
      if (!writeAllBytes(fd_, std::string_view(s, count))) {
        error_ = errno;
        return 0;
      }
      written_ += count;
      return n;
    }
  }
  std::memcpy(pptr(), s, count);
  pbump(static_cast<int>(count));
  return n;
}

DescriptorBuffer::pos_type DescriptorBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which) {
  // Only the position can be asked for (tellp).
  if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::out) || error_ != 0)
    return pos_type(off_type(-1));
  return pos_type(static_cast<off_type>(position()));
}

StagedFile::StagedFile() : stream_(&buffer_) {}

StagedFile::~StagedFile() { abandon(); }

// Decides between staging and direct writing, then resets the state so that one object can serve
// several files in turn. A file still open is abandoned first.
int StagedFile::open(const std::string& path, const WholeFileOptions& options) {
  abandon();
  if (path.empty()) return ENOENT;
  if (path.back() == '/') return EISDIR;
  platform::FileStatus info;
  const bool exists = platform::statPath(path, info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return EISDIR;
  direct_ = exists && !S_ISREG(info.st_mode);
  if (direct_ && options.renameOnly) return EINVAL;
  if (!direct_) {
    // An existing file that may not be written is refused, as it would be
    // without the temporary file.
    if (exists && !options.renameOnly && platform::canWrite(path) != 0) return errno;
    // A symbolic link keeps pointing at its file, the one replaced.
    target_ = options.renameOnly ? path : renameTarget(path, exists);
    // Made in the folder of the resolved target, so that the final rename stays within one folder.
    fd_ = createTemporaryFile(target_, options.newFileMode, writingPath_);
    // A writable file in a folder that is not: written in place.
    if (fd_ < 0 && exists && !options.renameOnly && (errno == EACCES || errno == EPERM))
      direct_ = true;
    else if (fd_ < 0)
      return errno;
    else if (exists)
      platform::copyPermissions(fd_, info.st_mode & 07777);
  }
  if (direct_) {
    // O_TRUNC empties a regular file at once: written directly, the previous content is gone from
    // here on and abandon can't bring it back.
    fd_ = openExisting(path, O_TRUNC);
    if (fd_ < 0) return errno;
    writingPath_ = path;
    target_ = path;
  }
  sync_ = options.sync;
  error_ = 0;
  stream_.clear();
  buffer_.attach(fd_, 0);
  return 0;
}

// Continues after a known good length: with length 5000, a file of 6200 bytes is cut to 5000,
// while one of 4000 is refused with EINVAL because bytes are missing. A name not of the temporary
// form is taken as a file written directly.
int StagedFile::resume(const std::string& writingPath, std::uint64_t length) {
  abandon();
  target_ = temporaryFileTarget(writingPath);
  direct_ = target_.empty();
  if (direct_) target_ = writingPath;
  fd_ = openExisting(writingPath, O_NOFOLLOW);
  if (fd_ < 0) return errno;
  platform::FileStatus info;
  int error = 0;
  if (platform::statDescriptor(fd_, info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) < length)
    error = EINVAL;
  else if (platform::truncateAndSeekEnd(fd_, length) != 0)
    error = errno;
  if (error) {
    ::close(fd_);
    // Marked closed while writingPath_ is still empty, so a failed resume leaves the file on disk.
    fd_ = -1;
    return error;
  }
  writingPath_ = writingPath;
  sync_ = true;
  error_ = 0;
  stream_.clear();
  // Counting starts at length, so positions remain offsets in the whole file.
  buffer_.attach(fd_, length);
  return 0;
}

// The bytes are handed to the system but not synced, so the length may be ahead of what is on the
// disk.
std::optional<std::uint64_t> StagedFile::flush() {
  if (fd_ < 0) return std::nullopt;
  stream_.flush();
  if (!stream_ || buffer_.error()) return std::nullopt;
  return buffer_.position();
}

void StagedFile::closeDescriptor() {
  if (fd_ < 0) return;
  buffer_.detach();
  // An earlier error is kept; a failed close is recorded only when there was none.
  if (const int closed = closeReporting(fd_); closed && !error_) error_ = closed;
  fd_ = -1;
}

// Each step runs only if those before it succeeded, except the close, which always happens. Called
// when nothing is open, it returns the last recorded error.
int StagedFile::commit(bool keepOnFailure) {
  if (fd_ < 0) return error_;
  stream_.flush();
  int error = buffer_.detach() ? 0 : buffer_.error();
  // The bytes reach the disk before the name points at them.
  if (!error && sync_ && !direct_ && platform::syncDescriptor(fd_) != 0 && errno != EINVAL) error = errno;
  const int closed = closeReporting(fd_);
  fd_ = -1;
  if (!error) error = closed;
  replaceFailed_ = false;
  // Up to this rename the target still has its previous content.
  if (!error && !direct_ && platform::replaceFile(writingPath_, target_) != 0) {
    error = errno;
    replaceFailed_ = true;
  }
  // The rename itself reaches the disk with the folder.
  if (!error && sync_ && !direct_) platform::syncFolder(folderOf(target_));
  if (error) {
    error_ = error;
    if (!direct_ && !keepOnFailure) platform::removeFile(writingPath_);
  }
  writingPath_.clear();
  return error;
}

void StagedFile::abandon() {
  // Asked before closeDescriptor resets fd_. After commit, keep or release this is false, so the
  // destructor doesn't remove a file meant to stay.
  const bool open = fd_ >= 0;
  closeDescriptor();
  if (open && !direct_ && !writingPath_.empty()) platform::removeFile(writingPath_);
  writingPath_.clear();
}

// Buffered bytes still go out as the descriptor closes, but they are not synced; keep does that
// and returns the error.
void StagedFile::release() {
  closeDescriptor();
  writingPath_.clear();
}

int StagedFile::keep() {
  if (fd_ < 0) return error_;
  stream_.flush();
  int error = buffer_.detach() ? 0 : buffer_.error();
  // Syncs whatever open was told, since a later run relies on these bytes. EINVAL means the
  // descriptor can't be synced and is no failure.
  if (!error && platform::syncDescriptor(fd_) != 0 && errno != EINVAL) error = errno;
  const int closed = closeReporting(fd_);
  fd_ = -1;
  if (!error) error = closed;
  if (error) error_ = error;
  writingPath_.clear();
  return error;
}

std::string renameTarget(const std::string& path, bool exists) {
  std::string target = path;
#ifndef _WIN32
  // realpath allocates the result, hence the free. If it can't resolve the path, the path itself
  // is the target.
  if (char* resolved = exists ? ::realpath(path.c_str(), nullptr) : nullptr) {
    target = resolved;
    std::free(resolved);
  }
#else
  // The C runtime follows no symbolic link: the name is the file.
  (void)exists;
#endif
  return target;
}

}  // namespace migrastat
