/*
 * Checks the two guards on data size: the refusal of counts that a run can't index, and the byte
 * total of a run's tables. Both work from a hand-made GenotypeFileContents holding counts but no
 * genotypes, so huge data sets cost little to describe.
 */
#include "run/table_shape.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace migrastat {
namespace {

// Counts alone, as the reader leaves them: the refusals read nothing else.
GenotypeFileContents counts(int individuals, int pops, int loci, int alleles) {
  GenotypeFileContents c;
  c.nIndividuals = individuals;
  c.nPops = pops;
  c.nLoci = loci;
  // Loci are numbered from 1, so there is one extra entry and entry 0 stays 0.
  c.nAlleles.assign(static_cast<std::size_t>(loci) + 1, alleles);
  c.nAlleles[0] = 0;
  // No genotype missing (the missing flags are read only when the counts pass).
  if (static_cast<long long>(individuals) * loci < 10000000)
    c.missing.assign(static_cast<std::size_t>(individuals + 1) * static_cast<std::size_t>(loci + 1), 0);
  return c;
}

TEST(BeyondCapacityRefusal, CountsPastTheIndicesOrTablesPastAnyMemoryAreRefusedBeforeAnyAllocation) {
  struct Case {
    GenotypeFileContents contents;
    std::optional<std::string> refusal;
  };
  const std::string tooLarge = "The data are too large for a run: ";
  // The refused cases sit on or past a limit: 100000 x 21475 is 2147500000 genotypes, 40000 x
  // 60000 is 2400000000 alleles, and 65537 alleles and 65536 populations are each one too many.
  const Case cases[] = {
      {counts(781, 40, 10, 36), std::nullopt},
      {counts(1350, 79, 678, 35), std::nullopt},
      {counts(100000, 2, 21475, 2), tooLarge + "100000 individuals, 2 populations, 21475 loci and up to 2 alleles at "
                                               "a locus hold more genotypes than the 2147483647 a run counts."},
      {counts(10, 2, 40000, 60000), tooLarge + "10 individuals, 2 populations, 40000 loci and up to 60000 alleles "
                                               "at a locus hold more alleles in all than the 2147483647 a run counts."},
      {counts(10, 2, 1, 65537), tooLarge +
                                    "10 individuals, 2 populations, 1 loci and up to 65537 alleles at a "
                                    "locus: a run takes at most 65535 populations and 65536 alleles at a locus."},
      {counts(70000, 65536, 1, 2), tooLarge + "70000 individuals, 65536 populations, 1 loci and up to 2 alleles at "
                                              "a locus: a run takes at most 65535 populations and 65536 alleles at a "
                                              "locus."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents.nIndividuals);
    EXPECT_EQ(beyondCapacityRefusal(c.contents, 1), c.refusal);
  }
}

TEST(RunTableBytes, GrowWithEveryCountAndOverflowIntoNothing) {
  // Individuals, populations and loci each gain a row for the unused index 0, but allele slots
  // don't.
  const TableShape small = shapeOfData(counts(781, 40, 10, 36));
  EXPECT_EQ(small.individualRows, 782);
  EXPECT_EQ(small.populationRows, 41);
  EXPECT_EQ(small.locusRows, 11);
  EXPECT_EQ(small.alleleSlots, 36);
  EXPECT_EQ(small.missingRows, 1);
  const std::uint64_t one = *runTableBytes(small, 1);
  EXPECT_GT(*runTableBytes(small, 4), one);
  // The three enlarged counts multiply to 2^62, so a table over all of them with 4-byte cells
  // already passes 64 bits. The result must then be empty, not a wrapped number.
  TableShape huge = small;
  huge.populationRows = 65536;
  huge.locusRows = 1 << 30;
  huge.alleleSlots = 65536;
  EXPECT_FALSE(runTableBytes(huge, 1));
}

}  // namespace
}  // namespace migrastat
