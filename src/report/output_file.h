#pragma once
// Every file the program writes beside its final name goes through here: a
// temporary file created exclusively at a name nobody can guess, written,
// then renamed onto the name it stands in for once it is whole.
#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/system_files.h"

namespace migrastat {

// Random letters and digits in the name of a temporary file.
constexpr std::size_t kTemporaryNameRandomChars = 12;

// Creates a new file for writing beside target (in the folder target names),
// called ".NAME.XXXXXXXXXXXX.tmp": NAME the file name of target, the X random
// letters and digits from the system's random source. It is opened with
// O_CREAT | O_EXCL | O_NOFOLLOW, so never an existing file and never through
// a symbolic link planted at its name, with mode (less the umask). Returns
// the descriptor and sets path; -1 with errno set when it cannot be created.
int createTemporaryFile(const std::string& target, platform::FileMode mode, std::string& path);

// The file a name made by createTemporaryFile stands in for (the same folder,
// NAME); empty when path is not such a name.
std::string temporaryFileTarget(const std::string& path);

// Writes bytes into a new private file (mode 0600) of the system's temporary
// folder, made by createTemporaryFile: the converted copy of an imported
// genotype file. Its name; empty, with errno set, when it cannot be written
// (nothing is left then).
std::string writeImportCopy(std::string_view bytes);

// The file a replacement of path renames into place: path itself, or, when
// path exists and is a symbolic link, the file it points at (so that the link
// keeps pointing at its file).
std::string renameTarget(const std::string& path, bool exists);

// Writes all of bytes to fd (again after EINTR); false with errno set.
bool writeAllBytes(int fd, std::string_view bytes);

// How a file is put in place of the one at its path.
struct WholeFileOptions {
  // The mode of a new file, less the umask; an existing file keeps its own.
  platform::FileMode newFileMode = 0666;
  // The bytes reach the disk before the name points at them, and the rename
  // before the call returns (the folder is synced too).
  bool sync = false;
  // A file only this program writes (a checkpoint): its name is always
  // replaced by the rename, never written in place, though it be a symbolic
  // link, a file that may not be written or in a folder that may not be.
  bool renameOnly = false;
};

// Replaces the file at path with bytes, whole, through a StagedFile: written
// into a temporary file beside it, then renamed onto it. A symbolic link at
// path keeps pointing at the file: the file it names is replaced. An
// existing file keeps its permissions. A path that names something other
// than a regular file (a device), or a writable file in a folder that may
// not be written, is written directly (not with renameOnly). Returns 0, or
// the errno of what failed, when path is as it was and no temporary file is
// left.
int replaceFileWhole(const std::string& path, std::string_view bytes, const WholeFileOptions& options = {});

// The bytes of a stream into a file descriptor, through a buffer reserved
// once. The first error of a write is kept (error()) and the stream that
// writes through this buffer goes bad.
class DescriptorBuffer final : public std::streambuf {
 public:
  DescriptorBuffer();
  // Writes into fd from now on, counting from position (the file's length).
  void attach(int fd, std::uint64_t position);
  // Puts out what is buffered and forgets the descriptor (which the caller
  // closes). False when a write failed, now or before.
  bool detach();
  int error() const { return error_; }
  // Bytes put into the stream since attach, those still buffered included,
  // plus the position given to attach.
  std::uint64_t position() const { return written_ + static_cast<std::uint64_t>(pptr() - pbase()); }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

 private:
  bool drain();
  std::string buffer_;
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t written_ = 0;
};

// A file written into a temporary file beside its path (createTemporaryFile),
// renamed onto the path by commit() once complete, so that the file at the
// path is the previous one until then: every file the program writes goes
// through here, whole (replaceFileWhole) or as a stream (the report, the
// trace). A path that names something other than a regular file (/dev/null,
// a FIFO) is written directly. A file abandoned (or never committed) leaves
// the previous one as it was.
class StagedFile {
 public:
  StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Abandons a file still open.
  ~StagedFile();

  // Creates the temporary file; 0, or the errno of the failure (EISDIR for a
  // folder, EACCES for an existing file that may not be written). A streamed
  // file is synced by commit().
  int open(const std::string& path, const WholeFileOptions& options = {.sync = true});
  // Goes on writing writingPath (a temporary file of an earlier run, or a
  // file written directly) cut to its first length bytes; renamed by commit()
  // onto the file it stands in for. 0, or the errno of the failure.
  int resume(const std::string& writingPath, std::uint64_t length);
  std::ostream& stream() { return stream_; }
  // Puts out every byte so far: the length of the file, or nullopt with
  // error() set when it cannot be written.
  std::optional<std::uint64_t> flush();
  // Writes what is left, syncs (when the options of open say so), closes and
  // renames into place: 0, or the errno of the failure (the temporary file
  // is then removed, unless kept: a checkpoint names it).
  int commit(bool keepOnFailure = false);
  // Closes and removes the temporary file; the previous file stays.
  void abandon();
  // Closes and leaves the temporary file for a later run (a checkpoint names it).
  void release();
  // Writes what is left, syncs and closes, leaving the temporary file for a
  // later run (a checkpoint names it): 0, or the errno of the failure.
  int keep();
  // The last commit() failed at the rename, after every byte was written.
  bool replaceFailed() const { return replaceFailed_; }

  bool isOpen() const { return fd_ >= 0; }
  // The file the bytes go into while it is open: the temporary file, or the
  // path itself when it is written directly.
  const std::string& writingPath() const { return writingPath_; }
  // The errno of the first failed write, 0 when none failed.
  int error() const { return buffer_.error() ? buffer_.error() : error_; }

 private:
  void closeDescriptor();
  DescriptorBuffer buffer_;
  std::ostream stream_;
  int fd_ = -1;
  int error_ = 0;
  bool direct_ = false;
  bool sync_ = true;
  bool replaceFailed_ = false;
  std::string target_;
  std::string writingPath_;
};

}  // namespace migrastat
