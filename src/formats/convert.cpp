/*
 * Turns an input into the program's own genotype text. The format, given or detected, picks a row
 * of the format table; that row's reader yields the imported data, its layout check may raise
 * doubts about them, and writeNative makes the text. Map and name options that do not fit the
 * format are refused before the reader runs.
 */
#include "formats/convert.h"

#include "formats/format_error.h"
#include "formats/input_formats.h"

namespace migrastat::formats {

Conversion convertGenotypeText(std::string_view bytes, const std::string& fileName, const ConvertOptions& options) {
  const SourceFormat format =
      options.from == SourceFormat::Auto ? detectFormat(bytes, options.structure) : options.from;
  const InputFormat& row = inputFormat(format);
  if (row.read == nullptr) {  // the program's own format
    if (!options.populationNames.empty())
      throw FormatError(fileName, 0,
                        "the file is in the program's own genotype format, whose population names --pop-names "
                        "does not change");
    if (!options.populationMap.empty())
      throw FormatError(fileName, 0, "--pop-map is for VCF and BCF files; this one is in the program's own format");
    return Conversion{SourceFormat::Native, std::string(bytes), {}, {}};
  }
  if (!row.needsPopulationMap && !options.populationMap.empty())
    throw FormatError(fileName, 0, std::string("--pop-map is for VCF and BCF files; this one is read as ") + row.name);
  std::vector<std::string> notices;
  ImportedData data = row.read(bytes, fileName, options, notices);
  std::vector<std::string> doubts;
  // Has to come before writeNative, since the data are moved into that call.
  if (row.layoutDoubts != nullptr) doubts = row.layoutDoubts(data, options.structure);
  Conversion result;
  try {
    result = writeNative(std::move(data), fileName, options.populationNames);
  } catch (const FormatError& error) {
    // A flag of 0 read as an allele fails the conversion: the layout is the likelier cause.
    if (doubts.empty()) throw;
    // Takes message() rather than what(), which already holds the file and line that the new error
    // puts in front again.
    throw FormatError(error.file(), error.line(), error.message() + "; " + doubts.front());
  }
  // The reader's notices go ahead of those from writeNative.
  result.notices.insert(result.notices.begin(), notices.begin(), notices.end());
  result.format = format;
  result.warnings = std::move(doubts);
  return result;
}

}  // namespace migrastat::formats
