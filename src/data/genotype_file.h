#pragma once
// The genotype file, opened and read once into memory, with its size limit.
#include <cstddef>
#include <optional>
#include <string>

namespace migrastat {

// The most a run reads of a genotype file: 256 MiB. A file within every
// capacity (5999 individuals at 34 loci, one line each) is a few megabytes,
// even with long labels and comments; anything past the limit is refused
// before it fills the memory (an endless source such as /dev/zero).
constexpr std::size_t kGenotypeFileByteLimit = std::size_t{256} << 20;
// The same for a run beyond the capacities (--beyond-capacity): 16 GiB, a
// panel of 100,000 SNPs for 5000 individuals written one genotype a line.
constexpr std::size_t kBeyondCapacityFileByteLimit = std::size_t{16} << 30;

// A genotype file opened once and read once: every later step works on the
// bytes read here, so that what is checked is what is analysed even when the
// file changes on disk, and a pipe or FIFO reads like a file.
class GenotypeFile {
 public:
  // The open file, or nothing when the path is empty (errno ENOENT), names a
  // folder (EISDIR) or cannot be opened for reading (the system's errno).
  static std::optional<GenotypeFile> open(const std::string& path);

  GenotypeFile(GenotypeFile&& other) noexcept;
  GenotypeFile& operator=(GenotypeFile&&) = delete;
  GenotypeFile(const GenotypeFile&) = delete;
  ~GenotypeFile();

  enum class ReadStatus { Read, TooLarge, Failed };
  struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    std::string bytes;  // the whole file when Read
    int error = 0;      // the errno of a failed read
  };
  // Reads to the end, at most limit bytes; a file that holds more is
  // TooLarge and its bytes are dropped.
  ReadResult readAll(std::size_t limit = kGenotypeFileByteLimit);

 private:
  explicit GenotypeFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The messages of a genotype file that cannot be read to its end.
std::string genotypeFileTooLargeMessage(std::size_t limit);
std::string genotypeFileReadFailedMessage(int error);

}  // namespace migrastat
