// The genotype reader on any bytes, as a run uses it: the short-line check,
// the reading passes, the echo, the capacity checks and the transfer into
// the fixed tables. Beyond not crashing, what it read must be consistent.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_echo.h"
#include "data/genotype_reader.h"
#include "fuzz_check.h"
#include "numeric/text_sink.h"

namespace {

using namespace migrastat;

class StringSink final : public TextSink {
 public:
  std::string text;
  void write(std::string_view bytes) override { text.append(bytes); }
  void flush() override {}
};

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    FUZZ_CHECK(feed != std::string_view::npos);  // every echo line ends with a line feed
    lines.push_back(text.substr(0, feed));
    text.remove_prefix(feed + 1);
  }
  return lines;
}

void checkContents(const GenotypeFileContents& c) {
  FUZZ_CHECK(c.nIndividuals == c.labels.individualLabels.count());
  FUZZ_CHECK(c.nPops == c.labels.populationLabels.count());
  FUZZ_CHECK(c.nLoci == c.labels.locusLabels.count());
  std::vector<int> seen(static_cast<std::size_t>(c.nIndividuals) + 1, 0);
  for (int p = 1; p <= c.nPops; ++p) {
    int previous = 0;
    for (int i : c.populationMembers[p]) {
      FUZZ_CHECK(i > previous && i <= c.nIndividuals);
      FUZZ_CHECK(c.populationOf[i] == p);
      previous = i;
      ++seen[i];
    }
  }
  for (int i = 1; i <= c.nIndividuals; ++i) FUZZ_CHECK(seen[i] == 1);  // the lists partition the individuals
  for (int l = 1; l <= c.nLoci; ++l) {
    FUZZ_CHECK(c.nAlleles[l] == c.labels.alleleLabels[l].count());
    for (int i = 1; i <= c.nIndividuals; ++i) {
      const std::size_t at = c.cell(i, l);
      if (!c.lineRead[at]) {
        FUZZ_CHECK(c.missing[at] == 1);
        continue;
      }
      for (int slot = 0; slot < 2; ++slot) {
        const std::int32_t a = c.allele(i, l, slot);
        if (isMissingCode(a))
          FUZZ_CHECK((a == kMissing0 || a == kMissing00 || a == kMissing000) && c.missing[at] == 1);
        else
          FUZZ_CHECK(a < c.nAlleles[l]);  // every stored allele index is below K of its locus
      }
    }
  }
}

// The echo: the loci line, a header, then one row per individual grouped by
// population, each group closed by an empty line.
void checkEcho(const GenotypeFileContents& c) {
  StringSink sink;
  writeDataEcho(sink, c);
  const std::vector<std::string_view> lines = linesOf(sink.text);
  FUZZ_CHECK(lines.size() == 4u + static_cast<std::size_t>(c.nIndividuals + c.nPops));
  FUZZ_CHECK(lines[0] == "Loci are:");
  FUZZ_CHECK(lines[2].empty());
  FUZZ_CHECK(lines[3] == "Individual     sampled pop     allele11, allele12 etc.");
  std::size_t at = 4;
  for (int p = 1; p <= c.nPops; ++p) {
    for (int i : c.populationMembers[p]) {
      const std::string start =
          *c.labels.individualLabels.labelAt(i) + '\t' + *c.labels.populationLabels.labelAt(p) + '\t';
      FUZZ_CHECK(lines[at].substr(0, start.size()) == start);
      ++at;
    }
    FUZZ_CHECK(lines[at++].empty());
  }
}

void checkTransfer(GenotypeFileContents&& c, GenotypeData& data) {
  const int nPops = c.nPops;
  std::vector<int> nAlleles = c.nAlleles;
  transferGenotypes(std::move(c), data);
  // Counts never exceed the capacities once the checks let the data in.
  FUZZ_CHECK(data.nIndividuals < kIndividualRows && data.nPops < kPopulationRows && data.nLoci < kLocusRows);
  FUZZ_CHECK(data.nPops == nPops);
  int missing = 0;
  for (int i = 1; i <= data.nIndividuals; ++i) {
    const Individual& ind = data.individuals[i];
    FUZZ_CHECK(ind.sampledPop >= 1 && ind.sampledPop <= data.nPops);
    for (int l = 1; l <= data.nLoci; ++l) {
      FUZZ_CHECK(data.nAlleles[l] == nAlleles[l] && data.nAlleles[l] <= kAlleleSlots);
      missing += data.missingGenotype[i][l];
      for (int slot = 0; slot < 2; ++slot)
        FUZZ_CHECK(ind.genotype[l][slot] >= 0 &&
                   (ind.genotype[l][slot] < data.nAlleles[l] || data.missingGenotype[i][l]));
    }
  }
  FUZZ_CHECK(missing == data.nMissingGenotypes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  // A run refuses a file with a short data line before it reads any further.
  if (findShortDataLineOfText(text) != 0) return 0;
  GenotypeFileContents contents = readGenotypeText(text);
  checkContents(contents);
  checkEcho(contents);
  for (const std::string& line : readerLogLines(contents)) FUZZ_CHECK(line.find('\n') == std::string::npos);
  if (capacityExcess(contents)) return 0;
  // The fixed tables are large: one set, reused (zero beyond the counts is
  // not needed, the run never reads there).
  static const std::unique_ptr<GenotypeData> data = std::make_unique<GenotypeData>();
  checkTransfer(std::move(contents), *data);
  return 0;
}
