/*
 * Ties each source format to its reader, recogniser, help text and dialog patterns in one constant
 * table, and answers lookups over it. The adapters in front of the table bring readers with
 * different parameters to the single signature its read pointer takes; three of them also refuse
 * data without individuals. A caller gets a row by enum value, a format by its name, or the whole
 * table as a span. Nothing here changes at run time, so the calls need no order.
 */
#include "formats/input_formats.h"

#include <stdexcept>

#include "formats/format_error.h"
#include "formats/genotype_files.h"
#include "formats/recognisers.h"

namespace migrastat::formats {
namespace {

// A reader's data, refused when it holds no individual.
ImportedData withIndividuals(ImportedData data, const std::string& fileName) {
  if (data.individuals.empty()) throw FormatError(fileName, 0, "the file holds no individuals");
  return data;
}

// The unnamed parameters are there only to fit FormatReader: no conversion option reaches the
// GENEPOP reader, and this path adds no notices.
ImportedData readGenepopInput(std::string_view bytes, const std::string& fileName, const ConvertOptions&,
                              std::vector<std::string>&) {
  return withIndividuals(readGenepop(bytes, fileName), fileName);
}

ImportedData readStructureInput(std::string_view bytes, const std::string& fileName, const ConvertOptions& options,
                                std::vector<std::string>&) {
  // The layout has to come from the options because the file does not record it; no other option
  // is passed on.
  return withIndividuals(readStructure(bytes, fileName, options.structure), fileName);
}

ImportedData readGenalexInput(std::string_view bytes, const std::string& fileName, const ConvertOptions&,
                              std::vector<std::string>&) {
  return withIndividuals(readGenalex(bytes, fileName), fileName);
}

ImportedData readVcfInput(std::string_view bytes, const std::string& fileName, const ConvertOptions& options,
                          std::vector<std::string>& notices) {
  // The map is read before any genotype is parsed, so a missing or malformed map is reported
  // first, without the cost of reading the records.
  const PopulationMap map = readOptionsPopulationMap(options, fileName);
  return readVcf(bytes, fileName, map, options.byteLimit, options.unmapped, notices);
}

// Row order and detection order are separate: rows set the order of listings, while detectionRank
// puts vcf, the last row, first, followed by genepop, native, genalex and structure. Both lookups
// return the first match, so format and name must each be unique. A format without window patterns
// needs an empty string, not null, since genotypeFileFilter dereferences the pointer.
constexpr InputFormat kInputFormats[] = {
    {.format = SourceFormat::Auto,
     .name = "auto",
     .help = nullptr,
     .read = nullptr,
     .recognises = nullptr,
     .detectionRank = 0,
     .needsPopulationMap = false,
     .layoutDoubts = nullptr,
     .fuzzTarget = "auto",
     .windowPatterns = ""},
    {.format = SourceFormat::Native,
     .name = "native",
     .help = "  native     the program's own: one line per individual and locus,\n"
             "             \"individual population locus allele allele\", missing as 0 0",
     .read = nullptr,
     .recognises = recognisesNative,
     .detectionRank = 3,
     .needsPopulationMap = false,
     .layoutDoubts = nullptr,
     .fuzzTarget = nullptr,
     .windowPatterns = "*.txt *.dat"},
    {.format = SourceFormat::Genepop,
     .name = "genepop",
     .help = "  genepop    a title line; locus names one per line or comma-separated;\n"
             "             each population after a Pop line; individuals\n"
             "             \"name, 0102 0303 ...\" with 2+2 or 3+3 digits per genotype\n"
             "             (a zero half makes it missing), continuing on further lines\n"
             "             if need be; the populations are named Pop1, Pop2, ... in file\n"
             "             order unless --pop-names names them",
     .read = readGenepopInput,
     .recognises = recognisesGenepop,
     .detectionRank = 2,
     .needsPopulationMap = false,
     .layoutDoubts = nullptr,
     .fuzzTarget = "genepop",
     .windowPatterns = "*.gen"},
    {.format = SourceFormat::Structure,
     .name = "structure",
     .help = "  structure  a matrix of columns: label, popdata, [popflag] [locdata]\n"
             "             [phenotype] [extra columns], then the alleles; two rows per\n"
             "             individual unless --one-row; an optional first row of marker\n"
             "             names; the file does not record its layout, so the STRUCTURE\n"
             "             options above must match it",
     .read = readStructureInput,
     .recognises = recognisesStructure,
     .detectionRank = 5,
     .needsPopulationMap = false,
     .layoutDoubts = structureLayoutDoubts,
     .fuzzTarget = "structure",
     .windowPatterns = "*.str *.stru"},
    {.format = SourceFormat::Genalex,
     .name = "genalex",
     .help = "  genalex    the CSV or TSV export: counts row (loci, samples, populations,\n"
             "             sizes), title row with population names, column titles with\n"
             "             locus names, then sample, population and two cells per locus;\n"
             "             0 or -1 missing",
     .read = readGenalexInput,
     .recognises = recognisesGenalex,
     .detectionRank = 4,
     .needsPopulationMap = false,
     .layoutDoubts = nullptr,
     .fuzzTarget = "genalex",
     .windowPatterns = "*.csv *.tsv"},
    // The window reads no VCF: it has no place for the population map.
    {.format = SourceFormat::Vcf,
     .name = "vcf",
     .help = "  vcf        VCF or BCF, plain or bgzipped (.vcf, .vcf.gz, .bcf), with\n"
             "             --pop-map: one locus per record, named by its ID (CHROM:POS\n"
             "             when it is .); diploid GT calls, phased or not; allele n of\n"
             "             the record (REF 0, ALT 1, ...) gets the label n+1; ./., . and\n"
             "             half-missing calls (./1) are missing; a haploid or polyploid\n"
             "             call is refused",
     .read = readVcfInput,
     .recognises = recognisesVcf,
     .detectionRank = 1,
     .needsPopulationMap = true,
     .layoutDoubts = nullptr,
     .fuzzTarget = "vcf",
     .windowPatterns = ""},
};

}  // namespace

// The span views a static array, so it and references to its rows stay valid for the whole run.
std::span<const InputFormat> inputFormats() { return kInputFormats; }

const InputFormat& inputFormat(SourceFormat format) {
  for (const InputFormat& row : kInputFormats)
    if (row.format == format) return row;
  // Reached only by a SourceFormat value that has no row, which is a mistake in the program and
  // not in the input, hence logic_error instead of FormatError.
  throw std::logic_error("a source format without a row in the table of the input formats");
}

// The match is exact and case-sensitive: "vcf" is found, "VCF" gives nullopt. "auto" is a row like
// the others and yields SourceFormat::Auto, so callers can tell it from an unknown name.
std::optional<SourceFormat> sourceFormatNamed(std::string_view name) {
  for (const InputFormat& row : kInputFormats)
    if (name == row.name) return row.format;
  return std::nullopt;
}

std::string genotypeFileFilter() {
  std::string patterns;
  for (const InputFormat& row : kInputFormats) {
    // Skipping the rows without patterns, auto and vcf, keeps stray blanks out of the list.
    if (*row.windowPatterns == '\0') continue;
    // Testing the text built so far, not the row index, avoids a leading blank although the first
    // row adds nothing.
    if (!patterns.empty()) patterns += ' ';
    patterns += row.windowPatterns;
  }
  return "Genotype files (" + patterns + ")";
}

}  // namespace migrastat::formats
