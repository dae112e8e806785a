#include "formats/convert.h"

#include "formats/format_error.h"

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
                            {SourceFormat::Genalex, "genalex"}};

}  // namespace

std::optional<SourceFormat> sourceFormatNamed(std::string_view name) {
  for (const Named& n : kNames)
    if (name == n.name) return n.format;
  return std::nullopt;
}

const char* sourceFormatName(SourceFormat format) {
  for (const Named& n : kNames)
    if (format == n.format) return n.name;
  return "?";
}

Conversion convertGenotypeText(std::string_view bytes, const std::string& fileName, const ConvertOptions& options) {
  const SourceFormat format = options.from == SourceFormat::Auto ? detectFormat(bytes, options.structure) : options.from;
  if (format == SourceFormat::Native) {
    if (!options.populationNames.empty())
      throw FormatError(fileName, 0,
                        "the file is in the program's own genotype format, whose population names --pop-names "
                        "does not change");
    return Conversion{SourceFormat::Native, std::string(bytes), {}};
  }
  ImportedData data = format == SourceFormat::Genepop     ? readGenepop(bytes, fileName)
                      : format == SourceFormat::Structure ? readStructure(bytes, fileName, options.structure)
                                                          : readGenalex(bytes, fileName);
  if (data.individuals.empty()) throw FormatError(fileName, 0, "the file holds no individuals");
  Conversion result = writeNative(std::move(data), fileName, options.populationNames);
  result.format = format;
  return result;
}

}  // namespace migrastat::formats
