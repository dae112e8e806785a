// Only Windows needs more than the system calls themselves (the header).
#ifdef _WIN32
// rand_s, the system's random source, before anything includes stdlib.h.
#define _CRT_RAND_S
#include <stdlib.h>
#endif

#include "platform/system_files.h"

#ifdef _WIN32

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace migrastat::platform {
namespace {

// Converts in two calls: the first has no output buffer and returns the length, the second fills a
// string of that length. The API treats a length of zero as an error, hence the early return for
// empty text.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Gives Windows errors the errno values a POSIX call would set, so that callers test one set of
// codes. A code not listed becomes EIO.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    default: return EIO;
  }
}

// The lock covers one byte far past any content, so that the holder's
// process id in the file stays readable by the others.
constexpr DWORD kLockOffsetHigh = 0x40000000;

}  // namespace

int openFile(const std::string& path, int flags, FileMode mode) {
  // The C runtime knows only writable and read-only files, so the owner's write bit decides: 0644
  // gives a writable file, 0444 a read-only one. Mode 0, the default argument, counts as writable.
  const int permissions = (mode & 0200) != 0 || mode == 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  return ::_wopen(wide(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, permissions);
}

int statPath(const std::string& path, FileStatus& info) { return ::_wstat64(wide(path).c_str(), &info); }

int statDescriptor(int fd, FileStatus& info) { return ::_fstat64(fd, &info); }

int canWrite(const std::string& path) { return ::_waccess(wide(path).c_str(), 2); }

int removeFile(const std::string& path) { return ::_wunlink(wide(path).c_str()); }

int replaceFile(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, and errnoOf reports it as EXDEV.
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  errno = errnoOf(GetLastError());
  return -1;
}

int syncDescriptor(int fd) { return ::_commit(fd); }

int truncateAndSeekEnd(int fd, std::uint64_t length) {
  // _chsize_s returns the error code itself, not -1, so it is copied into errno for the caller.
  if (const errno_t error = ::_chsize_s(fd, static_cast<__int64>(length)); error != 0) {
    errno = error;
    return -1;
  }
  // Changing the size leaves the position where it was; the seek makes the next write append.
  return ::_lseeki64(fd, 0, SEEK_END) < 0 ? -1 : 0;
}

int copyPermissions(int, FileMode) { return 0; }

std::size_t randomBytes(unsigned char* bytes, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) break;
    // Each rand_s value gives four bytes, lowest first. A count of 6 takes one whole value and two
    // bytes of the next.
    for (int k = 0; k < 4 && got < count; ++k) bytes[got++] = static_cast<unsigned char>(value >> (8 * k));
  }
  return got;
}

int lockWithoutWaiting(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // LockFileEx reads the offset from this structure. OffsetHigh is its upper half, so the locked
  // byte lies at 0x40000000 * 2^32 = 2^62.
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) return 0;
  const DWORD error = GetLastError();
  errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK : errnoOf(error);
  return -1;
}

long readAt(int fd, char* bytes, std::size_t count, std::uint64_t offset) {
  // Seek and read are two steps here, and the position ends after the bytes read; a write that
  // follows on the same descriptor must seek first.
  if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  return ::_read(fd, bytes, static_cast<unsigned>(count));
}

long processId() { return static_cast<long>(GetCurrentProcessId()); }

bool standardErrorIsTerminal() { return ::_isatty(_fileno(stderr)) != 0; }

int standardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  // Both edges of the window are inclusive: Left 0 and Right 79 make 80 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::filesystem::path fsPath(const std::string& path) { return std::filesystem::path(wide(path)); }

std::string pathText(const std::filesystem::path& path) { return narrow(path.wstring()); }

std::filesystem::path programPath() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    // A returned length below the buffer's size means the whole name fitted. A name that was cut
    // returns the size itself, so the buffer is doubled and the call repeated.
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace migrastat::platform

#endif
