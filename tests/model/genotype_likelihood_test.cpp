/*
 * Pins the log-likelihood of one individual's genotype at one locus for several kinds of ancestry,
 * then the sums taken over many such cells. OneLocus supplies allele frequencies that differ
 * between two populations; a case adds individuals to it and reads their cells through
 * locusLogLikelihood. No case needs ready(), because individuals, frequencies and inbreeding
 * values are passed as arguments and direct edits are seen at once. Checks of a formula allow a
 * small tolerance, while checks of rounding or of summation order compare exactly.
 */
#include "model/genotype_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/test_chain.h"

namespace migrastat {
namespace {

using test::HandChain;

// Two populations, one locus of three alleles with distinct frequencies.
struct OneLocus : HandChain {
  // Populations and loci count from 1 but alleles from 0, so p1[2] is the third allele. Each row
  // has to keep summing to 1.
  OneLocus() : HandChain(2, {3}) {
    double* p1 = chain->pmat[1][1];
    p1[0] = 0.5, p1[1] = 0.3, p1[2] = 0.2;
    double* p2 = chain->pmat[2][1];
    p2[0] = 0.1, p2[1] = 0.6, p2[2] = 0.3;
  }
  double cell(int i) { return locusLogLikelihood(i, 1, data->individuals, chain->pmat, chain->Fvalue); }
};

TEST(GenotypeLikelihood, OwnPopulationWithoutInbreedingIsHardyWeinberg) {
  OneLocus s;
  const int homozygote = s.addNonMigrant(1, 1, 1);
  const int heterozygote = s.addNonMigrant(1, 0, 2);
  EXPECT_NEAR(s.cell(homozygote), std::log(0.3 * 0.3), 1e-14);
  EXPECT_NEAR(s.cell(heterozygote), std::log(2 * 0.5 * 0.2), 1e-14);
}

TEST(GenotypeLikelihood, InbreedingMovesProbabilityToHomozygotes) {
  OneLocus s;
  s.chain->Fvalue[1] = 0.25;
  const int homozygote = s.addNonMigrant(1, 1, 1);
  const int heterozygote = s.addNonMigrant(1, 0, 2);
  // p^2 + F p (1 - p) for the homozygote, 2 pa pb (1 - F) for the other.
  EXPECT_NEAR(s.cell(homozygote), std::log(0.09 + 0.25 * 0.3 * 0.7), 1e-14);
  EXPECT_NEAR(s.cell(heterozygote), std::log(2 * 0.5 * 0.2 * 0.75), 1e-14);
}

TEST(GenotypeLikelihood, CellsAreEvaluatedTermByTerm) {
  // The reference runs depend on these exact roundings: a heterozygote is a
  // sum of four logarithms, not the logarithm of a product.
  const double frequencies[][3] = {
      {0.37, 0.21, 0.42}, {0.1234, 0.5432, 0.3334}, {0.071, 0.663, 0.266}, {0.29, 0.0517, 0.6583}};
  // A negative F keeps the homozygote's probability positive only while q exceeds -F / (1 - F),
  // about 0.0203 for -0.0207; the smallest q here is 0.0517.
  for (const auto& f : frequencies)
    for (double F : {0.0371, 0.0913, -0.0207}) {
      OneLocus s;
      for (int a = 0; a < 3; ++a) s.chain->pmat[1][1][a] = f[a];
      s.chain->Fvalue[1] = F;
      const int homozygote = s.addNonMigrant(1, 1, 1);
      const int heterozygote = s.addNonMigrant(1, 0, 2);
      const double q = f[1];
      // The algebraically equal form q^2 + F q (1 - q) can round differently, so it would not do
      // for this exact comparison.
      EXPECT_EQ(s.cell(homozygote), std::log(q * q * (1 - F) + F * q));
      EXPECT_EQ(s.cell(heterozygote), ((std::log(f[0]) + std::log(2.0)) + std::log(f[2])) + std::log(1 - F));
    }
}

TEST(GenotypeLikelihood, MigrantUsesItsSourcePopulationAndInbreeding) {
  OneLocus s;
  s.chain->Fvalue[1] = 0.3;
  s.chain->Fvalue[2] = 0.1;
  // The source's p = 0.6 and F = 0.1 give 0.384; the sampled population's values would give 0.09 *
  // 0.7 + 0.3 * 0.3 = 0.153.
  const int migrant = s.add(1, 2, 1, 1, 1);
  EXPECT_NEAR(s.cell(migrant), std::log(0.36 * 0.9 + 0.1 * 0.6), 1e-14);
}

TEST(GenotypeLikelihood, MigrantOffspringTakesOneAlleleFromEachPopulationWithoutInbreeding) {
  OneLocus s;
  const int homozygote = s.add(1, 2, 2, 1, 1);
  const int heterozygote = s.add(1, 2, 2, 0, 2);
  const double homozygoteValue = std::log(0.6 * 0.3);
  const double heterozygoteValue = std::log(0.1 * 0.2 + 0.3 * 0.5);  // pM(a) pS(b) + pM(b) pS(a)
  EXPECT_NEAR(s.cell(homozygote), homozygoteValue, 1e-14);
  EXPECT_NEAR(s.cell(heterozygote), heterozygoteValue, 1e-14);
  // The same individuals are scored again under new inbreeding values, and their probabilities
  // must stay at 0.18 and 0.17.
  s.chain->Fvalue[1] = 0.4;
  s.chain->Fvalue[2] = -0.2;
  EXPECT_NEAR(s.cell(homozygote), homozygoteValue, 1e-14);
  EXPECT_NEAR(s.cell(heterozygote), heterozygoteValue, 1e-14);
}

TEST(GenotypeLikelihood, SourceEqualToSampledPopulationIsScoredAsOwnPopulationWhateverTheTime) {
  OneLocus s;
  // A nonzero F tells the two rules apart: own-population scoring gives 0.2 * 0.8 = 0.16, the
  // offspring rule would give 0.2.
  s.chain->Fvalue[1] = 0.2;
  const int timeTwo = s.add(1, 1, 2, 0, 2);
  const int nonMigrant = s.addNonMigrant(1, 0, 2);
  EXPECT_EQ(s.cell(timeTwo), s.cell(nonMigrant));
}

TEST(GenotypeLikelihood, ForeignSourceWithTimeZeroScoresNothing) {
  OneLocus s;
  // chainIsConsistent rejects this pairing of source and time, but the function still has to
  // return a defined value for it.
  const int odd = s.add(1, 2, 0, 0, 1);
  EXPECT_EQ(s.cell(odd), 0.0);
}

TEST(GenotypeLikelihood, SingleAlleleLocusScoresZeroForAnyInbreeding) {
  HandChain s(2, {1});
  const int i = s.addNonMigrant(1);
  for (double F : {0.0, 0.07, 0.5, -0.3}) {
    s.chain->Fvalue[1] = F;
    // The only allele has frequency 1, so the probability is (1 - F) + F = 1; the tolerance covers
    // rounding in that sum.
    EXPECT_NEAR(locusLogLikelihood(i, 1, s.data->individuals, s.chain->pmat, s.chain->Fvalue), 0.0, 1e-15) << F;
  }
}

TEST(GenotypeLikelihood, EmptyTablesSumToZero) {
  auto chain = std::make_unique<ChainState>();
  auto& table = chain->logLXCache;
  // A nonzero cell just inside the table shows up in the result if either loop runs once despite a
  // zero bound.
  table[1][1] = -3.5;
  EXPECT_EQ(sumLocusLogL(0, 5, table), 0.0);
  EXPECT_EQ(sumLocusLogL(5, 0, table), 0.0);
  HandChain s(2, {2});
  s.addNonMigrant(1);
  EXPECT_EQ(genotypeLogLikelihood(0, 2, 1, s.data->individuals, s.chain->pmat, s.chain->Fvalue), 0.0);
  EXPECT_EQ(genotypeLogLikelihood(1, 2, 0, s.data->individuals, s.chain->pmat, s.chain->Fvalue), 0.0);
}

TEST(GenotypeLikelihood, SumRunsIndividualsOuterLociInner) {
  // Values whose sum depends on the order of addition.
  auto chain = std::make_unique<ChainState>();
  auto& table = chain->logLXCache;
  table[1][1] = 1e16;
  table[1][2] = 1.0;
  table[2][1] = -1e16;
  table[2][2] = 1.0;
  // Near 1e16 doubles are 2 apart, so the first 1.0 is lost and this order ends at 1; with loci
  // outermost the large values would cancel first and the sum would be 2.
  double expected = 0;
  expected += 1e16;
  expected += 1.0;
  expected += -1e16;
  expected += 1.0;
  EXPECT_EQ(sumLocusLogL(2, 2, table), expected);
}

TEST(GenotypeLikelihood, CachedSumEqualsDirectComputation) {
  auto data = std::make_unique<GenotypeData>();
  auto chain = std::make_unique<ChainState>();
  test::fillSynthetic(*data, {.nIndividuals = 90, .nPops = 4, .allelesPerLocus = {5, 1, 3, 8}});
  test::SeededUniforms source(17);
  Report report;
  const InitialScores scores = initialiseChain(*data, *chain, source.uniforms, report);
  finishInitialisation(*data, *chain);
  // Both equalities are exact, so the stored total has to come from the same cells added in the
  // same order as sumLocusLogL adds them.
  EXPECT_EQ(chain->logLX, scores.logLX);
  EXPECT_EQ(chain->logLX, sumLocusLogL(data->nIndividuals, data->nLoci, chain->logLXCache));
  EXPECT_TRUE(std::isfinite(chain->logLX));
  EXPECT_LT(chain->logLX, 0.0);
}

}  // namespace
}  // namespace migrastat
