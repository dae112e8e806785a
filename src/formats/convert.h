#pragma once
// Conversion of a GENEPOP, STRUCTURE, GenAlEx or VCF/BCF file into the
// program's own genotype text: the format names and their detection, the
// reading options and the readers.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/imported_data.h"

namespace migrastat::formats {

enum class SourceFormat { Auto, Native, Genepop, Structure, Genalex, Vcf };

// The format of that name in the table of the input formats
// (input_formats.h): "auto", "native", "genepop", "structure", "genalex",
// "vcf".
std::optional<SourceFormat> sourceFormatNamed(std::string_view name);

// The layout of a STRUCTURE matrix, which the file does not record. The
// defaults are the common ones: a label and a population column, two rows
// per individual, -9 for a missing allele.
struct StructureLayout {
  bool label = true;
  bool popData = true;
  bool popFlag = false;
  bool locData = false;
  bool phenotype = false;
  int extraColumns = 0;
  bool oneRow = false;
  bool markerNames = false;  // a shorter first row is taken as marker names anyway
  std::string missing = "-9";

  // The columns before the first allele: label, popdata, popflag, locdata,
  // phenotype and the extra columns, those that are on.
  int leadingColumns() const {
    return int(label) + int(popData) + int(popFlag) + int(locData) + int(phenotype) + extraColumns;
  }
};

// What becomes of the samples of a VCF that the population map leaves out.
enum class UnmappedSamples { Refuse, Drop };

// The population of each sample, as the map file gives them: one sample and
// its population per line, separated by blanks or a tab; blank lines and
// lines starting with '#' are skipped.
struct PopulationMap {
  std::string fileName;
  std::vector<std::pair<std::string, std::string>> entries;  // sample, population
};

struct ConvertOptions {
  SourceFormat from = SourceFormat::Auto;
  StructureLayout structure;
  // Names for the populations in order of first appearance, replacing the
  // file's own (or, for GENEPOP, Pop1, Pop2, ...).
  std::vector<std::string> populationNames;
  // VCF and BCF: the population map file (required for them, refused for
  // the other formats) and what to do with samples it does not place.
  std::string populationMap;
  UnmappedSamples unmapped = UnmappedSamples::Refuse;
  // The most bytes a run reads: of the file, and of a VCF's converted text
  // (256 MiB; a run beyond the capacities reads up to 16 GiB).
  std::size_t byteLimit = std::size_t{256} << 20;
  // For a run: a VCF or BCF is read straight into the genotype reader's
  // tables (RunInput::contents) instead of into a converted copy.
  bool readVcfDirectly = false;
};

struct Conversion {
  SourceFormat format = SourceFormat::Native;  // what the input was read as
  std::string text;                            // the program's own genotype text
  std::vector<std::string> notices;            // e.g. how many names were changed
  // What suggests the input was read with the wrong layout (a STRUCTURE
  // file's options), which the front ends warn of and --strict refuses.
  std::vector<std::string> warnings;
};

// Recognises the format from the content alone (never from a file name);
// layout says which columns of a STRUCTURE matrix hold alleles.
SourceFormat detectFormat(std::string_view bytes, const StructureLayout& layout = {});
// The same, but nothing for content that matches no format, which
// detectFormat takes as the program's own for the run to read and refuse.
std::optional<SourceFormat> recognisedFormat(std::string_view bytes, const StructureLayout& layout = {});
// Whether at least half the data lines (not blank, not '%' comments) hold
// five fields: content that a run reads as the program's own format, with
// its faults said line by line, even when it matches no format.
bool mostLinesHoldFiveFields(std::string_view bytes);
// What to say of content that matches no format (after "FILE: "): the
// formats tried, what in it is not the program's own format, and what to do;
// command and formatOption name the subcommand and its option naming a format.
std::string noFormatMatches(std::string_view bytes, const std::string& command, const std::string& formatOption);

// Converts a whole input held in memory. A native input comes back byte for
// byte. Throws FormatError naming fileName and the line at fault.
Conversion convertGenotypeText(std::string_view bytes, const std::string& fileName, const ConvertOptions& options);

// The readers of the foreign formats, for the tests and the fuzz targets.
ImportedData readGenepop(std::string_view bytes, const std::string& fileName);
ImportedData readStructure(std::string_view bytes, const std::string& fileName, const StructureLayout& layout);
// What in a STRUCTURE matrix read with layout looks like a column before the
// alleles read as a locus: a locus with one allele in every individual, or
// one holding nothing but 0 and 1, the same on both rows of an individual
// (population flags). One text naming the loci and the options that
// describe the layout; none when the loci look like loci.
std::vector<std::string> structureLayoutDoubts(const ImportedData& data, const StructureLayout& layout);
ImportedData readGenalex(std::string_view bytes, const std::string& fileName);
// VCF or BCF (plain or bgzipped) held in memory; a notice for the samples
// left out goes to notices. A VCF whose converted text could not be shorter
// than byteLimit (the most a run reads) is refused before it is held.
ImportedData readVcf(std::string_view bytes, const std::string& fileName, const PopulationMap& map,
                     std::size_t byteLimit, UnmappedSamples unmapped, std::vector<std::string>& notices);
PopulationMap readPopulationMap(std::string_view bytes, const std::string& fileName);
// The population map that options name, read for the VCF or BCF file
// fileName, which is refused without one.
PopulationMap readOptionsPopulationMap(const ConvertOptions& options, const std::string& fileName);
// A VCF text, a BCF, or either bgzipped.
bool looksLikeVcf(std::string_view bytes);

// The names the program's own text gives imported data: usable and unique,
// the populations named by populationNames when it is given (one each, in
// the order of the file). notices say how many were changed.
struct NativeNames {
  std::vector<std::string> individuals;
  std::vector<std::string> loci;
  std::vector<std::string> populations;
  std::vector<std::string> notices;
};
NativeNames nativeNames(const ImportedData& data, const std::string& fileName,
                        const std::vector<std::string>& populationNames);
// The longest line the genotype reader takes whole, and the fault of a
// genotype line longer than that.
constexpr std::size_t kLongestGenotypeLine = 255;
std::string genotypeLineTooLong(const std::string& individual, const std::string& locus, std::size_t length);

// The program's own text for imported data, names made usable and unique.
Conversion writeNative(ImportedData data, const std::string& fileName, const std::vector<std::string>& populationNames);

}  // namespace migrastat::formats
