#pragma once
// The few calls of the operating system the program makes on files, for
// every layer above: file names are UTF-8 on every system. On POSIX systems
// each function is the system call it stands for; on Windows it is made of
// the C runtime's wide-character calls (always in binary mode, never
// inherited by a child process) and of the Windows API.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
// Flags without a meaning on Windows: no symbolic links are followed by the
// C runtime's open, and it inherits only what is asked for.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#ifndef EWOULDBLOCK
#define EWOULDBLOCK EAGAIN
#endif
#else
#include <sys/file.h>
#include <sys/random.h>
#endif

namespace migrastat::platform {

#ifdef _WIN32
using FileStatus = struct _stat64;
using FileMode = int;
#else
using FileStatus = struct stat;
using FileMode = mode_t;
#endif

// The position of the last folder separator of path ('/', and '\' on
// Windows), npos when none.
inline std::size_t lastSeparator(const std::string& path) {
#ifdef _WIN32
  return path.find_last_of("/\\");
#else
  return path.rfind('/');
#endif
}

#ifdef _WIN32

int openFile(const std::string& path, int flags, FileMode mode = 0);
int statPath(const std::string& path, FileStatus& info);
int statDescriptor(int fd, FileStatus& info);
// access(path, W_OK).
int canWrite(const std::string& path);
int removeFile(const std::string& path);
// Renames from onto to, replacing a file there: 0, or -1 with errno set.
int replaceFile(const std::string& from, const std::string& to);
int syncDescriptor(int fd);
// Windows opens no folder as a file: a rename is written through.
inline int syncFolder(const std::string&) { return 0; }
// Cuts the file to length bytes and puts the position at its end.
int truncateAndSeekEnd(int fd, std::uint64_t length);
int copyPermissions(int fd, FileMode mode);
// Up to count bytes of the system's random source; how many it gave.
std::size_t randomBytes(unsigned char* bytes, std::size_t count);
// Takes an exclusive lock of the file without waiting: 0, or -1 with errno
// set (EWOULDBLOCK while another process holds it).
int lockWithoutWaiting(int fd);
// Reads from offset without moving the position (the position may move on Windows).
long readAt(int fd, char* bytes, std::size_t count, std::uint64_t offset);
long processId();
// Whether standard error is a terminal, and its width in columns (0 unknown).
bool standardErrorIsTerminal();
int standardErrorColumns();
// A UTF-8 name as a path, and back.
std::filesystem::path fsPath(const std::string& path);
std::string pathText(const std::filesystem::path& path);
// The name of the running program (empty when unknown).
std::filesystem::path programPath();

#else

inline int openFile(const std::string& path, int flags, FileMode mode = 0) { return ::open(path.c_str(), flags, mode); }
inline int statPath(const std::string& path, FileStatus& info) { return ::stat(path.c_str(), &info); }
inline int statDescriptor(int fd, FileStatus& info) { return ::fstat(fd, &info); }
inline int canWrite(const std::string& path) { return ::access(path.c_str(), W_OK); }
inline int removeFile(const std::string& path) { return ::unlink(path.c_str()); }
inline int replaceFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()); }
inline int syncDescriptor(int fd) { return ::fsync(fd); }
// Syncs the folder (its entries: a rename made in it); "" is the current one.
inline int syncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = ::fsync(fd);
  ::close(fd);
  return synced;
}
inline int truncateAndSeekEnd(int fd, std::uint64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) != 0 || ::lseek(fd, 0, SEEK_END) < 0 ? -1 : 0;
}
inline int copyPermissions(int fd, FileMode mode) { return ::fchmod(fd, mode); }
inline std::size_t randomBytes(unsigned char* bytes, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::getrandom(bytes + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}
inline int lockWithoutWaiting(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }
inline long readAt(int fd, char* bytes, std::size_t count, std::uint64_t offset) {
  return static_cast<long>(::pread(fd, bytes, count, static_cast<off_t>(offset)));
}
inline long processId() { return static_cast<long>(::getpid()); }
inline std::filesystem::path fsPath(const std::string& path) { return path; }
inline std::string pathText(const std::filesystem::path& path) { return path.string(); }

#endif

}  // namespace migrastat::platform
