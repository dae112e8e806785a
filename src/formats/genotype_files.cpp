#include "formats/genotype_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <system_error>

#include "formats/format_error.h"
#include "formats/vcf_contents.h"
#include "platform/system_files.h"

namespace migrastat::formats {
namespace {

namespace fs = std::filesystem;

// The whole of an open file, at most limit bytes; nothing when it holds more.
std::optional<std::string> readAtMost(std::ifstream& in, std::size_t limit) {
  std::string bytes;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limit) return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::string readFileBytes(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(platform::fsPath(path), ec)) throw FormatError(path, 0, "is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError(path, 0, "cannot be opened for reading: " + std::string(std::strerror(errno)));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw FormatError(path, 0, "cannot be read");
  return bytes.str();
}

RunInput::RunInput(RunInput&& other) noexcept { *this = std::move(other); }

RunInput& RunInput::operator=(RunInput&& other) noexcept {
  if (this != &other) {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    contents_ = std::move(other.contents_);
    read_ = other.read_;
    format_ = other.format_;
    unrecognised_ = std::move(other.unrecognised_);
    notices_ = std::move(other.notices_);
    warnings_ = std::move(other.warnings_);
    other.temporary_.clear();
  }
  return *this;
}

RunInput::~RunInput() {
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

RunInput prepareRunInput(const std::string& path, const ConvertOptions& options, const std::string& reportFileName,
                         const WriteCopy& writeCopy) {
  RunInput input;
  input.path_ = path;
  // Opened once: a FIFO opened and closed to see whether it can be read
  // would lose its writer.
  std::error_code statError;
  if (path.empty() || fs::is_directory(platform::fsPath(path), statError)) return input;
  std::ifstream in(path, std::ios::binary);
  if (!in) return input;  // the run reports it as usual
  const bool regular = fs::is_regular_file(platform::fsPath(path), statError);
  // The limit of the run's own reader (kGenotypeFileByteLimit of the data
  // layer, which this layer may not use), unless the options lift it.
  std::optional<std::string> bytes = readAtMost(in, options.byteLimit);
  if (!bytes)
    throw FormatError(path, 0,
                      "is larger than " + std::to_string(options.byteLimit >> 20) + " MiB, the most a run reads");
  if (in.bad()) throw FormatError(path, 0, "cannot be read");
  if (options.from == SourceFormat::Auto && !recognisedFormat(*bytes, options.structure) &&
      !mostLinesHoldFiveFields(*bytes))
    input.unrecognised_ = noFormatMatches(*bytes, "run", "--format");
  const SourceFormat format = options.from == SourceFormat::Auto && options.readVcfDirectly
                                  ? detectFormat(*bytes, options.structure)
                                  : options.from;
  if (format == SourceFormat::Vcf && options.readVcfDirectly) {
    std::vector<std::string> notices;
    auto contents = std::make_shared<GenotypeFileContents>(readVcfContents(*bytes, path, options, notices));
    bytes.reset();
    std::error_code ec;
    if (fs::equivalent(platform::fsPath(reportFileName), platform::fsPath(path), ec) && !ec)
      throw FormatError(path, 0, "the report file must not be the genotype file");
    input.format_ = format;
    input.contents_ = std::move(contents);
    input.notices_ = std::move(notices);
    return input;
  }
  ConvertOptions detected = options;
  detected.from = format;
  Conversion conversion = convertGenotypeText(*bytes, path, detected);
  input.format_ = conversion.format;
  // A file of the program's own format is read by the run itself, unless it
  // is a pipe or FIFO, which gives its bytes only once: then the run reads
  // the copy of what was read here.
  if (conversion.format == SourceFormat::Native && regular) return input;
  std::error_code ec;
  if (fs::equivalent(platform::fsPath(reportFileName), platform::fsPath(path), ec) && !ec)
    throw FormatError(path, 0, "the report file must not be the genotype file");
  input.temporary_ = writeCopy(conversion.text);
  if (input.temporary_.empty())
    throw FormatError(path, 0, std::string("cannot create a file to write: ") + std::strerror(errno));
  input.path_ = input.temporary_;
  input.notices_ = std::move(conversion.notices);
  input.warnings_ = std::move(conversion.warnings);
  return input;
}

}  // namespace migrastat::formats
