// The one harness of the format readers' fuzz targets, driven by the table of
// the input formats: FUZZ_FORMAT names the row whose fuzzTarget it is, and
// FUZZ_TARGET_COUNT is how many rows the build found with one (a row the
// build missed stops every target). By the row:
// - auto: detection and conversion as `convert --from auto` does them; a
//   native input comes back byte for byte.
// - a format read from its bytes alone (GENEPOP, STRUCTURE, GenAlEx): its
//   reader and the conversion; STRUCTURE once more in a layout taken from
//   the first byte, so that every layout option is explored.
// - one that needs a population map (VCF and BCF): the map is made from the
//   samples the header names (read here with htslib), once with every sample
//   placed (three populations in turn), once with the last one left out and
//   dropped; the same file read straight into the reader's tables gives
//   those of the converted text, or is refused with the same message. Every
//   input is also read as a population map: it either fails
//   with a FormatError naming its line (or saying that it places no sample)
//   or places each sample once, under names without blanks (a sample never
//   starting with #).
// An input either fails with a FormatError or converts; whatever converts
// must be text the genotype reader takes as it is: detected as the program's
// own format, no short line, and as many individuals, populations, loci and
// missing genotypes as the reader imported.
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/vcf.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/genotype_reader.h"
#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/input_formats.h"
#include "formats/vcf_contents.h"

#if !defined(FUZZ_FORMAT) || !defined(FUZZ_TARGET_COUNT)
#error "FUZZ_FORMAT (a fuzz target of the table of the input formats) and FUZZ_TARGET_COUNT must be defined"
#endif
#define FUZZ_TEXT(name) #name
#define FUZZ_NAME(name) FUZZ_TEXT(name)

namespace {

using namespace migrastat;
using namespace migrastat::formats;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "formats fuzz (%s): %s\n", FUZZ_NAME(FUZZ_FORMAT), what);
  std::abort();
}

// The row of this target.
const InputFormat& fuzzedFormat() {
  const InputFormat* fuzzed = nullptr;
  int targets = 0;
  for (const InputFormat& row : inputFormats()) {
    if (row.fuzzTarget == nullptr) continue;
    ++targets;
    if (std::string_view(row.fuzzTarget) == FUZZ_NAME(FUZZ_FORMAT)) fuzzed = &row;
  }
  check(targets == FUZZ_TARGET_COUNT, "the build found another number of fuzz targets in the table");
  check(fuzzed != nullptr, "no row of the table has this fuzz target");
  return *fuzzed;
}

// The converted text read back as a run reads it, against what was imported.
void checkConverted(const ImportedData& data, const Conversion& conversion) {
  check(!data.individuals.empty(), "converted a file without individuals");
  check(detectFormat(conversion.text) == SourceFormat::Native, "the converted text is not detected as native");
  check(findShortDataLineOfText(conversion.text) == 0, "a converted line has fewer than five fields");
  const GenotypeFileContents back = readGenotypeText(conversion.text);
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

// A format read from its bytes alone: its reader, then the conversion.
void fuzzReader(const InputFormat& format, std::string_view bytes, const StructureLayout& layout = {}) {
  ConvertOptions options;
  options.from = format.format;
  options.structure = layout;
  ImportedData data;
  Conversion conversion;
  try {
    std::vector<std::string> notices;
    data = format.read(bytes, "fuzz", options, notices);
    conversion = convertGenotypeText(bytes, "fuzz", options);
  } catch (const FormatError&) {
    return;  // refused with a message: fine
  }
  checkConverted(data, conversion);
}

void fuzzDetected(std::string_view bytes) {
  const InputFormat& format = inputFormat(detectFormat(bytes));
  if (format.needsPopulationMap) return;  // the target of that format makes its map
  if (format.read == nullptr) {
    const Conversion same = convertGenotypeText(bytes, "fuzz", {});
    check(same.text == bytes, "a native input does not come back byte for byte");
    return;
  }
  fuzzReader(format, bytes);
}

// The sample names of the header, or none when htslib cannot read one.
std::vector<std::string> sampleNames(std::string_view bytes) {
  hts_set_log_level(HTS_LOG_OFF);
  std::vector<std::string> names;
  char* buffer = static_cast<char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  hFILE* stream = hopen("mem:", "r:", buffer, bytes.size());
  if (!stream) {
    std::free(buffer);
    return names;
  }
  htsFile* fp = hts_hopen(stream, "fuzz", "r");
  if (!fp) {
    if (hclose(stream) != 0) names.clear();  // nothing was read
    return names;
  }
  const htsExactFormat format = hts_get_format(fp)->format;
  if (format == vcf || format == bcf) {
    if (bcf_hdr_t* hdr = bcf_hdr_read(fp)) {
      for (int s = 0; s < bcf_hdr_nsamples(hdr); ++s) names.emplace_back(hdr->samples[s]);
      bcf_hdr_destroy(hdr);
    }
  }
  hts_close(fp);
  return names;
}

bool sameLabels(const LabelTable& a, const LabelTable& b) {
  if (a.count() != b.count()) return false;
  for (int k = 1; k <= a.count(); ++k)
    if (*a.labelAt(k) != *b.labelAt(k)) return false;
  return true;
}

bool sameContents(const GenotypeFileContents& a, const GenotypeFileContents& b) {
  if (!sameLabels(a.labels.individualLabels, b.labels.individualLabels) ||
      !sameLabels(a.labels.populationLabels, b.labels.populationLabels) ||
      !sameLabels(a.labels.locusLabels, b.labels.locusLabels) ||
      a.labels.alleleLabels.size() != b.labels.alleleLabels.size())
    return false;
  for (std::size_t l = 0; l < a.labels.alleleLabels.size(); ++l)
    if (!sameLabels(a.labels.alleleLabels[l], b.labels.alleleLabels[l])) return false;
  return a.nIndividuals == b.nIndividuals && a.nPops == b.nPops && a.nLoci == b.nLoci && a.nAlleles == b.nAlleles &&
         a.populationOf == b.populationOf && a.pairs == b.pairs && a.lineRead == b.lineRead && a.missing == b.missing &&
         a.populationMembers == b.populationMembers;
}

// The file converted to text, and read straight into the reader's tables as a
// run reads it: both refuse it with the same message, or both give the same
// tables and notices.
void fuzzMapped(std::string_view bytes, const PopulationMap& map, UnmappedSamples unmapped) {
  ImportedData data;
  Conversion conversion;
  std::vector<std::string> notices;
  ConvertOptions options;
  options.unmapped = unmapped;
  std::string fault;
  try {
    data = readVcf(bytes, "fuzz", map, options.byteLimit, unmapped, notices);
    conversion = writeNative(data, "fuzz", {});
  } catch (const FormatError& error) {
    fault = error.what();
  }
  std::vector<std::string> directNotices;
  std::string directFault;
  GenotypeFileContents direct;
  try {
    direct = readVcfContents(bytes, "fuzz", map, options, directNotices);
  } catch (const FormatError& error) {
    directFault = error.what();
  }
  check(directFault == fault, "read straight into the tables, the file is refused otherwise than its conversion");
  if (!fault.empty()) return;  // refused with a message: fine
  notices.insert(notices.end(), conversion.notices.begin(), conversion.notices.end());
  check(directNotices == notices, "read straight into the tables, the file draws other notices");
  check(!data.loci.empty(), "converted a file without loci");
  for (const ImportedIndividual& individual : data.individuals)
    for (const ImportedGenotype& genotype : individual.genotypes)
      check(genotype.missing() || (!genotype.second.empty() && genotype.first != "0" && genotype.second != "0"),
            "a call with one allele or the label 0");
  checkConverted(data, conversion);
  check(sameContents(direct, readGenotypeText(conversion.text)),
        "read straight into the tables, the file gives other tables than its conversion");
}

void fuzzMap(std::string_view bytes) {
  PopulationMap map;
  try {
    map = readPopulationMap(bytes, "fuzz.popmap");
  } catch (const FormatError& error) {
    check(error.line() > 0 || error.message() == "the population map places no sample",
          "a refused population map without the line at fault");
    return;
  }
  check(!map.entries.empty(), "a population map read without a sample");
  std::set<std::string> samples;
  for (const auto& [sample, population] : map.entries) {
    check(samples.insert(sample).second, "a sample placed twice");
    check(sample.front() != '#', "a comment line read as a sample");
    for (const std::string* name : {&sample, &population})
      check(!name->empty() && name->find_first_of(" \t\r\n") == std::string::npos,
            "a sample or population name that is empty or holds a blank");
  }
}

void fuzzWithPopulationMap(std::string_view bytes) {
  fuzzMap(bytes);
  const std::vector<std::string> samples = sampleNames(bytes);
  PopulationMap map{"fuzz.popmap", {}};
  for (std::size_t s = 0; s < samples.size(); ++s) map.entries.emplace_back(samples[s], std::string(1, "abc"[s % 3]));
  fuzzMapped(bytes, map, UnmappedSamples::Refuse);
  if (!map.entries.empty()) {
    map.entries.pop_back();
    fuzzMapped(bytes, map, UnmappedSamples::Drop);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const InputFormat& format = fuzzedFormat();
  if (format.format == SourceFormat::Auto) {
    fuzzDetected(bytes);
  } else if (format.needsPopulationMap) {
    fuzzWithPopulationMap(bytes);
  } else {
    fuzzReader(format, bytes);
    if (format.format == SourceFormat::Structure && size > 0)
      fuzzReader(format, bytes.substr(1), layoutFromByte(data[0]));
  }
  return 0;
}
