#pragma once
// The genotype file a run reads: its own, or the converted copy of a file in
// another format.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/genotype_reader.h"
#include "formats/convert.h"

namespace migrastat::formats {

// The whole file as bytes. Throws FormatError when it cannot be read.
std::string readFileBytes(const std::string& path);

// Writes text into a new private file and returns its name; empty, with
// errno set, when it cannot. The front ends make it with the files they
// write (writeImportCopy), which this layer may not use.
using WriteCopy = std::function<std::string(const std::string& text)>;

// The genotype file a run reads. A file in the program's own format (or one
// that cannot be read, so that the run reports it as usual) is used as it
// is; an imported one is converted into a private temporary file, removed
// again when this object goes away, or, a VCF or BCF with
// ConvertOptions::readVcfDirectly, read into the genotype reader's tables
// (contents), which the run takes instead of reading a file.
class RunInput {
 public:
  RunInput() = default;
  RunInput(RunInput&& other) noexcept;
  RunInput& operator=(RunInput&& other) noexcept;
  RunInput(const RunInput&) = delete;
  RunInput& operator=(const RunInput&) = delete;
  ~RunInput();

  const std::string& path() const { return path_; }
  bool converted() const { return !temporary_.empty() || contents_ != nullptr || read_; }
  // The data read straight from a VCF or BCF, for RunRequest::contents;
  // path() then names the file as it was given.
  const std::shared_ptr<const GenotypeFileContents>& contents() const { return contents_; }
  // The same, handed over: this object no longer holds them (converted()
  // stays true).
  std::shared_ptr<const GenotypeFileContents> takeContents() {
    read_ = read_ || contents_ != nullptr;
    return std::move(contents_);
  }
  SourceFormat format() const { return format_; }
  // What to say of content that matches no format and is not mostly lines
  // of five fields (noFormatMatches, for run and --format); empty when it
  // matches one, or a format was named.
  const std::string& unrecognised() const { return unrecognised_; }
  const std::vector<std::string>& notices() const { return notices_; }
  // What suggests the file was read with the wrong layout (Conversion::warnings).
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  friend RunInput prepareRunInput(const std::string&, const ConvertOptions&, const std::string&, const WriteCopy&);
  std::string path_;
  std::string temporary_;
  std::shared_ptr<const GenotypeFileContents> contents_;
  bool read_ = false;  // contents_ were read, and taken
  SourceFormat format_ = SourceFormat::Native;
  std::string unrecognised_;
  std::vector<std::string> notices_;
  std::vector<std::string> warnings_;
};

// Both front ends call this with the chosen genotype file and the report's
// file name (an imported file must not be overwritten by the report, which
// the run itself can only check for the file it reads); a converted copy is
// written by writeCopy. Throws FormatError.
RunInput prepareRunInput(const std::string& path, const ConvertOptions& options, const std::string& reportFileName,
                         const WriteCopy& writeCopy);

}  // namespace migrastat::formats
