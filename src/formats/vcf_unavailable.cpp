// A build without htslib (the one for Windows) recognises a VCF or BCF file
// by its start and says that it cannot read it, instead of taking it for
// another format.
#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/vcf_contents.h"

namespace migrastat::formats {
namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

FormatError unavailable(const std::string& fileName) {
  return FormatError(fileName, 0,
                     "VCF and BCF input is not available in this build of Migrastat (built without htslib, as the "
                     "Windows build is): convert the file with migrastat-cli convert on a Linux build, or export it "
                     "as GENEPOP");
}

}  // namespace

bool looksLikeVcf(std::string_view bytes) {
  // A gzip file cannot be looked inside without htslib; the only compressed
  // files the program reads are bgzipped VCF and BCF.
  return startsWith(bytes, "##fileformat=VCF") || startsWith(bytes, "BCF\2") || startsWith(bytes, "\x1f\x8b");
}

ImportedData readVcf(std::string_view, const std::string& fileName, const PopulationMap&, std::size_t, UnmappedSamples,
                     std::vector<std::string>&) {
  throw unavailable(fileName);
}

GenotypeFileContents readVcfContents(std::string_view, const std::string& fileName, const ConvertOptions&,
                                     std::vector<std::string>&) {
  throw unavailable(fileName);
}

GenotypeFileContents readVcfContents(std::string_view, const std::string& fileName, const PopulationMap&,
                                     const ConvertOptions&, std::vector<std::string>&) {
  throw unavailable(fileName);
}

}  // namespace migrastat::formats
