// Fuzz target of one format reader (FUZZ_FORMAT: 1 GENEPOP, 2 STRUCTURE,
// 3 GenAlEx, 0 detection and conversion as `convert --from auto` does it).
// An input either fails with a FormatError or converts; whatever converts
// must be text the genotype reader takes as it is: detected as the
// program's own format, no short line, and as many individuals,
// populations, loci and missing genotypes as the reader imported.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/genotype_reader.h"
#include "formats/convert.h"
#include "formats/format_error.h"

#ifndef FUZZ_FORMAT
#error "FUZZ_FORMAT must be 0, 1, 2 or 3"
#endif

namespace {

using namespace migrastat;
using namespace migrastat::formats;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "formats fuzz: %s\n", what);
  std::abort();
}

// What the genotype reader makes of the converted text, as a run reads it.
GenotypeFileContents readBack(const std::string& text) {
  check(findShortDataLineOfText(text) == 0, "a converted line has fewer than five fields");
  return readGenotypeText(text);
}

ImportedData readAs(SourceFormat format, std::string_view bytes, const StructureLayout& layout) {
  switch (format) {
    case SourceFormat::Genepop: return readGenepop(bytes, "fuzz");
    case SourceFormat::Structure: return readStructure(bytes, "fuzz", layout);
    default: return readGenalex(bytes, "fuzz");
  }
}

// A STRUCTURE layout from the bits of one byte, so that the fuzzer explores
// every option, not only the defaults.
StructureLayout layoutFromByte(unsigned char bits) {
  StructureLayout layout;
  layout.label = !(bits & 1);
  layout.popData = !(bits & 2);
  layout.popFlag = bits & 4;
  layout.locData = bits & 8;
  layout.phenotype = bits & 16;
  layout.oneRow = bits & 32;
  layout.markerNames = bits & 64;
  if (bits & 128) {
    layout.missing = "0";
    layout.extraColumns = 2;
  }
  return layout;
}

void fuzzOne(std::string_view bytes, const StructureLayout& layout = {}) {
  SourceFormat format;
  if (FUZZ_FORMAT == 0) {
    format = detectFormat(bytes);
    if (format == SourceFormat::Vcf) return;  // needs a population map: formats_fuzz_vcf
    if (format == SourceFormat::Native) {
      const Conversion same = convertGenotypeText(bytes, "fuzz", {});
      check(same.text == bytes, "a native input does not come back byte for byte");
      return;
    }
  } else {
    format = FUZZ_FORMAT == 1 ? SourceFormat::Genepop : FUZZ_FORMAT == 2 ? SourceFormat::Structure
                                                                         : SourceFormat::Genalex;
  }
  ImportedData data;
  Conversion conversion;
  try {
    data = readAs(format, bytes, layout);
    ConvertOptions options;
    options.from = format;
    options.structure = layout;
    conversion = convertGenotypeText(bytes, "fuzz", options);
  } catch (const FormatError&) {
    return;  // refused with a message: fine
  }
  check(!data.individuals.empty(), "converted a file without individuals");
  check(detectFormat(conversion.text) == SourceFormat::Native, "the converted text is not detected as native");
  const GenotypeFileContents back = readBack(conversion.text);
  check(back.nIndividuals == static_cast<int>(data.individuals.size()), "individual count changed");
  check(back.nPops == static_cast<int>(data.populations.size()), "population count changed");
  check(back.nLoci == static_cast<int>(data.loci.size()), "locus count changed");
  int missing = 0;
  for (const ImportedIndividual& individual : data.individuals) {
    check(individual.genotypes.size() == data.loci.size(), "an individual without a genotype per locus");
    for (const ImportedGenotype& genotype : individual.genotypes) missing += genotype.missing();
  }
  check(back.missingCount() == missing, "missing genotype count changed");
  for (int i = 1; i <= back.nIndividuals; ++i)
    check(back.populationOf[static_cast<std::size_t>(i)] ==
              data.individuals[static_cast<std::size_t>(i - 1)].population + 1,
          "an individual changed population");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzzOne(bytes);
  if (FUZZ_FORMAT == 2 && size > 0) fuzzOne(bytes.substr(1), layoutFromByte(data[0]));
  return 0;
}
