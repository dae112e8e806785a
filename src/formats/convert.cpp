#include "formats/convert.h"

#include "formats/format_error.h"
#include "formats/genotype_files.h"

namespace migrastat::formats {
namespace {

struct Named {
  SourceFormat format;
  const char* name;
};
constexpr Named kNames[] = {{SourceFormat::Auto, "auto"},
                            {SourceFormat::Native, "native"},
                            {SourceFormat::Genepop, "genepop"},
                            {SourceFormat::Structure, "structure"},
                            {SourceFormat::Genalex, "genalex"},
                            {SourceFormat::Vcf, "vcf"}};

const char* sourceFormatName(SourceFormat format) {
  for (const Named& n : kNames)
    if (format == n.format) return n.name;
  return "?";
}

}  // namespace

std::optional<SourceFormat> sourceFormatNamed(std::string_view name) {
  for (const Named& n : kNames)
    if (name == n.name) return n.format;
  return std::nullopt;
}

Conversion convertGenotypeText(std::string_view bytes, const std::string& fileName, const ConvertOptions& options) {
  const SourceFormat format = options.from == SourceFormat::Auto ? detectFormat(bytes, options.structure) : options.from;
  if (format == SourceFormat::Native) {
    if (!options.populationNames.empty())
      throw FormatError(fileName, 0,
                        "the file is in the program's own genotype format, whose population names --pop-names "
                        "does not change");
    if (!options.populationMap.empty())
      throw FormatError(fileName, 0, "--pop-map is for VCF and BCF files; this one is in the program's own format");
    return Conversion{SourceFormat::Native, std::string(bytes), {}};
  }
  if (format == SourceFormat::Vcf) {
    if (options.populationMap.empty())
      throw FormatError(fileName, 0,
                        "a VCF or BCF file needs a population map: --pop-map FILE, one sample and its "
                        "population per line");
    const PopulationMap map = readPopulationMap(readFileBytes(options.populationMap), options.populationMap);
    std::vector<std::string> notices;
    ImportedData data = readVcf(bytes, fileName, map, options.byteLimit, options.unmapped, notices);
    Conversion result = writeNative(std::move(data), fileName, options.populationNames);
    result.notices.insert(result.notices.begin(), notices.begin(), notices.end());
    result.format = format;
    return result;
  }
  if (!options.populationMap.empty())
    throw FormatError(fileName, 0,
                      std::string("--pop-map is for VCF and BCF files; this one is read as ") +
                          sourceFormatName(format));
  ImportedData data = format == SourceFormat::Genepop     ? readGenepop(bytes, fileName)
                      : format == SourceFormat::Structure ? readStructure(bytes, fileName, options.structure)
                                                          : readGenalex(bytes, fileName);
  if (data.individuals.empty()) throw FormatError(fileName, 0, "the file holds no individuals");
  std::vector<std::string> doubts;
  if (format == SourceFormat::Structure) doubts = structureLayoutDoubts(data, options.structure);
  Conversion result;
  try {
    result = writeNative(std::move(data), fileName, options.populationNames);
  } catch (const FormatError& error) {
    // A flag of 0 read as an allele fails the conversion: the layout is the likelier cause.
    if (doubts.empty()) throw;
    throw FormatError(error.file(), error.line(), error.message() + "; " + doubts.front());
  }
  result.format = format;
  result.warnings = std::move(doubts);
  return result;
}

}  // namespace migrastat::formats
