#include "formats/genotype_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "formats/format_error.h"

namespace migrastat::formats {
namespace {

namespace fs = std::filesystem;

bool isReadableFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || fs::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  return in.is_open();
}

// Writes all of text to a new file made from pattern (ending in XXXXXX),
// whose name it returns. Nothing is left behind on failure.
std::string writeNewFile(std::string pattern, const std::string& text, const std::string& nameForMessages) {
  const int fd = mkstemp(pattern.data());
  if (fd < 0)
    throw FormatError(nameForMessages, 0, std::string("cannot create a file to write: ") + std::strerror(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      std::remove(pattern.c_str());
      throw FormatError(nameForMessages, 0, std::string("cannot write: ") + std::strerror(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    std::remove(pattern.c_str());
    throw FormatError(nameForMessages, 0, std::string("cannot write: ") + std::strerror(error));
  }
  return pattern;
}

}  // namespace

std::string readFileBytes(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw FormatError(path, 0, "is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError(path, 0, "cannot be opened for reading");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw FormatError(path, 0, "cannot be read");
  return bytes.str();
}

void writeFileWhole(const std::string& path, const std::string& text) {
  const std::string temporary = writeNewFile(path + ".XXXXXX", text, path);
  // mkstemp makes the file private; the result gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::error_code ec;
  fs::permissions(temporary, static_cast<fs::perms>(0666 & ~mask), ec);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw FormatError(path, 0, std::string("cannot be written: ") + std::strerror(error));
  }
}

RunInput::RunInput(RunInput&& other) noexcept { *this = std::move(other); }

RunInput& RunInput::operator=(RunInput&& other) noexcept {
  if (this != &other) {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    format_ = other.format_;
    notices_ = std::move(other.notices_);
    other.temporary_.clear();
  }
  return *this;
}

RunInput::~RunInput() {
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

RunInput prepareRunInput(const std::string& path, const ConvertOptions& options, const std::string& reportFileName) {
  RunInput input;
  input.path_ = path;
  if (!isReadableFile(path)) return input;
  Conversion conversion = convertGenotypeText(readFileBytes(path), path, options);
  input.format_ = conversion.format;
  if (conversion.format == SourceFormat::Native) return input;
  std::error_code ec;
  if (fs::equivalent(reportFileName, path, ec) && !ec)
    throw FormatError(path, 0, "the report file must not be the genotype file");
  std::error_code tempError;
  const fs::path folder = fs::temp_directory_path(tempError);
  const std::string pattern = ((tempError ? fs::path("/tmp") : folder) / "migrastat-import-XXXXXX").string();
  input.temporary_ = writeNewFile(pattern, conversion.text, path);
  input.path_ = input.temporary_;
  input.notices_ = std::move(conversion.notices);
  return input;
}

}  // namespace migrastat::formats
