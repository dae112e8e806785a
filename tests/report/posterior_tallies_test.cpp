/*
 * Feeds chosen chain states to the posterior tallies and checks what they accumulate. A test sets
 * values in the chain or in the individuals, takes a sample with recordSample, and reads back
 * running means and variances, histogram bins, ancestry and allele counts, and the store of recent
 * samples. Values outside their range go to no bin but cause a warning in the report passed along.
 * Totals such as popAssignSum and nStored are read only after finishTallies, and resetTallies
 * clears everything between cases. Populations, loci and individuals count from 1, alleles from 0.
 */
#include "report/posterior_tallies.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "numeric/number_format.h"
#include "report_capture.h"
#include "sampler/iteration_loop.h"
#include "tiny_state.h"

namespace migrastat {
namespace {

using test::ReportCapture;

// The references t and chain point into the run state held by s, so s has to be declared before
// them: members are initialised in the order of declaration.
class TalliesTest : public ::testing::Test {
 protected:
  std::unique_ptr<RunState> s = test::tinyRun();
  ReportCapture capture;
  PosteriorTallies& t = s->tallies;
  ChainState& chain = s->chain;

  // Takes one sample of the chain as it stands; warnings collect in the fixture's capture.
  void sample() { recordSample(t, s->data, chain, capture.report); }
};

// Both ends are included, so 1 to histBins covers the unit histograms and 0 to 2 * histBins - 1
// the one for Fvalue.
int binTotal(const std::int32_t* bins, int first, int last) {
  int total = 0;
  for (int b = first; b <= last; ++b) total += bins[b];
  return total;
}

// The 20 bins of one allele's frequency histogram, at [1..20].
std::array<std::int32_t, histBins + 1> frequencyBins(const PosteriorTallies& t, int p, int l, int a) {
  // Slot 0 stays zero so that a bin number is also its index. The histogram keeps a table for each
  // bin, so the bins of one allele are gathered one by one.
  std::array<std::int32_t, histBins + 1> bins{};
  for (int b = 1; b <= histBins; ++b) bins[b] = t.pmatHist(p, l, a, b);
  return bins;
}

// An iteration is sampled when it lies beyond the burn-in and is a multiple of the frequency.
// Multiples count from iteration 0, not from the burn-in: with burn-in 4999 and frequency 100 the
// first sample is iteration 5000.
TEST(IsSampleIteration, SamplesStrictlyAfterTheBurnInAtTheFrequency) {
  struct Case {
    int iteration, burnIn, samplingFrequency;
    bool sampled;
  };
  const Case cases[] = {
      {0, 0, 1, false},      {1, 0, 1, true},       // the first sample of burn-in 0 is iteration 1
      {100, 100, 10, false}, {110, 100, 10, true},  // an iteration equal to the burn-in is not sampled
      {105, 100, 10, false}, {101, 100, 1, true},   //
      {20, 19, 20, true},    {4999, 4999, 100, false}, {5000, 4999, 100, true}, {0, -1, 7, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isSampleIteration(c.iteration, c.burnIn, c.samplingFrequency), c.sampled)
        << c.iteration << " " << c.burnIn << " " << c.samplingFrequency;
}

TEST_F(TalliesTest, ResetLeavesNothingOfAnEarlierRun) {
  // Every table full of an earlier run's values, then every one zero.
  auto tables = [this](auto each) {
    each(t.pmatMean), each(t.pmatVar), each(t.FvalueMean), each(t.FvalueVar), each(t.FvalueHist);
    each(t.migmatMean), each(t.migmatVar), each(t.migmatHist), each(t.assignCount.byAncestry);
    each(t.missingAlleleCount), each(t.popAssignSum), each(t.storedLogLMt), each(t.storedLogLX);
    each(t.storedLogLTotal), each(t.migmatStore);
    for (auto& bin : t.pmatHist.byBin) each(bin);
  };
  // Any value other than zero would do; it only has to differ from what the reset leaves.
  tables([](auto& table) { std::fill(table.data(), table.data() + table.size(), 7); });
  t.sampleCount = t.storeNext = t.nStored = 7;
  t.storeWrapped = true;
  t.logLTotalMean = t.logLTotalVar = 7;
  resetTallies(t);
  tables([](auto& table) {
    EXPECT_TRUE(std::all_of(table.data(), table.data() + table.size(), [](auto v) { return v == 0; }));
  });
  EXPECT_EQ(t.nStored, 0);
  EXPECT_EQ(t.logLTotalMean, 0);
  EXPECT_EQ(t.logLTotalVar, 0);
  EXPECT_EQ(t.sampleCount, 0);
  EXPECT_EQ(t.storeNext, 0);
  EXPECT_FALSE(t.storeWrapped);
}

// The comparisons are exact: after one sample the mean must be the value itself, without rounding.
// The variance divides by n - 1, which is 0 here, so it has to be set to zero rather than
// computed.
TEST_F(TalliesTest, OneSampleGivesTheValueAsMeanAndZeroVariance) {
  chain.pmat[1][1][0] = 0.3;
  chain.Fvalue[2] = -0.4;
  chain.migmat[2][1] = 0.1;
  sample();
  EXPECT_EQ(t.sampleCount, 1);
  EXPECT_EQ(t.pmatMean[1][1][0], 0.3);
  EXPECT_EQ(t.pmatVar[1][1][0], 0);
  EXPECT_EQ(t.FvalueMean[2], -0.4);
  EXPECT_EQ(t.FvalueVar[2], 0);
  EXPECT_EQ(t.migmatMean[2][1], 0.1);
  EXPECT_EQ(t.migmatVar[2][1], 0);
  EXPECT_EQ(t.migmatMean[1][1], 0.875);  // the diagonal is tallied too
}

// The values are sums of powers of two, so the results are exact. For pmat, 0.25 and 0.75 have
// mean 0.5 and variance (0.0625 + 0.0625) / 1 = 0.125; for migmat, a difference of 0.25 gives
// 0.0625 / 2 = 0.03125.
TEST_F(TalliesTest, TwoSamplesGiveHalfTheSquaredDifferenceAsVariance) {
  chain.pmat[1][1][0] = 0.25;
  chain.Fvalue[1] = -0.5;
  chain.migmat[1][2] = 0.125;
  sample();
  chain.pmat[1][1][0] = 0.75;
  chain.Fvalue[1] = 0.5;
  chain.migmat[1][2] = 0.375;
  sample();
  EXPECT_EQ(t.pmatMean[1][1][0], 0.5);
  EXPECT_EQ(t.pmatVar[1][1][0], 0.125);
  EXPECT_EQ(t.FvalueMean[1], 0);
  EXPECT_EQ(t.FvalueVar[1], 0.5);
  EXPECT_EQ(t.migmatMean[1][2], 0.25);
  EXPECT_EQ(t.migmatVar[1][2], 0.03125);
  EXPECT_EQ(t.pmatMean[2][2][1], 0.25);  // unchanged cells: the value, no spread
  EXPECT_EQ(t.pmatVar[2][2][1], 0);
}

// The tallies update mean and variance sample by sample without keeping the values; the reference
// keeps all 300 and takes the mean first, then the squared deviations over n - 1.
TEST_F(TalliesTest, RecurrencesAgreeWithTheTwoPassSampleVariance) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values;
  for (int k = 0; k < 300; ++k) {
    values.push_back(unit(engine));
    chain.pmat[2][1][2] = values.back();
    chain.migmat[2][2] = values.back();
    // Maps the unit interval onto -1 to 1. The shift leaves the variance alone and the factor 2
    // multiplies it by 4, hence the expected 4 * variance and the wider tolerance.
    chain.Fvalue[1] = 2 * values.back() - 1;
    sample();
  }
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
  double squares = 0;
  for (double x : values) squares += (x - mean) * (x - mean);
  const double variance = squares / (values.size() - 1);
  EXPECT_NEAR(t.pmatMean[2][1][2], mean, 1e-14);
  EXPECT_NEAR(t.pmatVar[2][1][2], variance, 1e-14);
  EXPECT_NEAR(t.migmatVar[2][2], variance, 1e-14);
  EXPECT_NEAR(t.FvalueVar[1], 4 * variance, 1e-13);
}

// Bin b (1..20) for frequencies and rates, 0 for none.
struct UnitBinCase {
  double x;
  int bin;
};
// An edge belongs to the bin above it: 0.05 falls in bin 2, the next smaller double in bin 1. The
// value 1 has no bin above and goes to bin 20 instead. Negative zero counts as 0, while -1e-12 is
// already out of range.
const UnitBinCase kUnitBins[] = {
    {0, 1},  {std::nextafter(0.05, 0.0), 1}, {0.05, 2},   {0.1, 3},  {0.15, 4},      {0.5, 11}, {0.95, 20}, {0.999, 20},
    {1, 20}, {std::nextafter(1.0, 0.0), 20}, {-1e-12, 0}, {-0.0, 1}, {1.0000001, 0}, {2.5, 0},
};

TEST_F(TalliesTest, FrequenciesFallIntoOneBinOrNoneWithAWarning) {
  for (const UnitBinCase& c : kUnitBins) {
    // Without the reset the bins and the mean would carry over from the case before; the fresh
    // capture likewise holds only this case's warnings.
    resetTallies(t);
    ReportCapture warnings;
    chain.pmat[2][2][1] = c.x;
    recordSample(t, s->data, chain, warnings.report);
    const auto bins = frequencyBins(t, 2, 2, 1);
    EXPECT_EQ(binTotal(bins.data(), 1, histBins), c.bin ? 1 : 0) << c.x;
    // Bin 0 means that no bin was hit, which the total above has already checked.
    if (c.bin) {
      EXPECT_EQ(bins[c.bin], 1) << c.x;
    }
    EXPECT_EQ(t.pmatMean[2][2][1], c.x);  // in the mean whatever its range
    EXPECT_EQ(warnings.text(), c.bin ? "" : "pmat is not bound between 0 and 1.\n") << c.x;
  }
}

TEST_F(TalliesTest, RatesFallIntoOneBinOrNoneWithTheColumnInTheWarning) {
  for (const UnitBinCase& c : kUnitBins) {
    resetTallies(t);
    ReportCapture warnings;
    // The first index is the population the rate comes from, the second the one it goes into, so
    // the warning lists column 1: migmat[1][1] and then this cell.
    chain.migmat[2][1] = c.x;
    recordSample(t, s->data, chain, warnings.report);
    // Unlike those of pmatHist, these bins lie next to each other, so a pointer to the cell's row
    // is enough; bin b is at index b.
    const std::int32_t* bins = t.migmatHist[2][1];
    EXPECT_EQ(binTotal(bins, 1, histBins), c.bin ? 1 : 0) << c.x;
    if (c.bin) {
      EXPECT_EQ(bins[c.bin], 1) << c.x;
    }
    EXPECT_EQ(t.migmatMean[2][1], c.x);
    // The rate from population 1 is the 0.875 of the starting state, which the test leaves alone.
    const std::string expected =
        "migmat is not bound between 0 and 1.\n"
        "Values for the faulty migration rates:\n"
        "Migration into 1\n"
        "Rate from population 1 is 0.875\n"
        "Rate from population 2 is " +
        formatReal(c.x) + "\n";
    EXPECT_EQ(warnings.text(), c.bin ? "" : expected) << c.x;
  }
}

TEST_F(TalliesTest, InbreedingValuesFallIntoFortyBinsFromMinusOneToOne) {
  // Index of the bin in FvalueHist ([b + 19] for b in -19..20), -1 for none.
  struct Case {
    double x;
    int index;
  };
  // Bin b covers (b - 1)/20 up to but not including b/20. So -0.95 opens bin -18, at index 1, and
  // 0 opens bin 1, at index 20. As for frequencies, 1 itself goes into the last bin, at index 39.
  const Case cases[] = {
      {-1, 0},
      {std::nextafter(-0.95, -1.0), 0},
      {-0.95, 1},
      {-0.05, 19},
      {std::nextafter(0.0, -1.0), 19},
      {0, 20},
      {0.05, 21},
      {0.5, 30},
      {0.95, 39},
      {std::nextafter(1.0, 0.0), 39},
      {1, 39},
      {-1.5, -1},
      {1.2, -1},
      {std::nextafter(-1.0, -2.0), -1},
  };
  for (const Case& c : cases) {
    resetTallies(t);
    ReportCapture warnings;
    chain.Fvalue[2] = c.x;
    recordSample(t, s->data, chain, warnings.report);
    EXPECT_EQ(binTotal(t.FvalueHist[2], 0, 2 * histBins - 1), c.index >= 0 ? 1 : 0) << c.x;
    if (c.index >= 0) {
      EXPECT_EQ(t.FvalueHist[2][c.index], 1) << c.x;
    }
    EXPECT_EQ(t.FvalueMean[2], c.x);
    const std::string expected =
        "Fvalue is not bound between -1 and 1.\n  population 2 has an Fvalue of " + formatReal(c.x) + "\n";
    EXPECT_EQ(warnings.text(), c.index >= 0 ? "" : expected) << c.x;
  }
}

// The bins against the plain rule, b = 1..20 (or -19..20) with
// (b - 1)/20 <= x < b/20 and 1 in the last bin, on values at and next to
// every edge and on random values.
TEST_F(TalliesTest, BinsAgreeWithThePlainRuleNearEveryEdge) {
  std::vector<double> values;
  for (int b = -20; b <= 20; ++b) {
    const double edge = static_cast<double>(b) / 20;
    // b * 0.05 is added because it can differ from b / 20 in the last bit: 3 * 0.05 comes out just
    // above 0.15.
    values.insert(values.end(), {edge, std::nextafter(edge, -2.0), std::nextafter(edge, 2.0), b * 0.05});
  }
  std::mt19937 engine(11);
  std::uniform_real_distribution<double> spread(-1.1, 1.1);
  for (int k = 0; k < 3000; ++k) values.push_back(spread(engine));

  // Counts made here by the plain rule. The tallies are not reset inside the loop, so both sides
  // add up over all the values and are compared once at the end.
  std::int32_t unit[histBins + 1] = {}, inbreeding[2 * histBins] = {};
  ReportCapture warnings;
  for (double x : values) {
    // The same value goes into both tables. A negative one counts for Fvalue but not for pmat, and
    // one beyond -1 or 1 counts for neither.
    chain.pmat[1][2][0] = x;
    chain.Fvalue[1] = x;
    recordSample(t, s->data, chain, warnings.report);
    for (int b = 1; b <= 20; ++b)
      if ((b - 1) / 20.0 <= x && x < b / 20.0) ++unit[b];
    // The half-open rule puts 1 in no bin, so it is added to the last one by hand, here and for
    // the forty bins below.
    if (x == 1) ++unit[20];
    for (int b = -19; b <= 20; ++b)
      if ((b - 1) / 20.0 <= x && x < b / 20.0) ++inbreeding[b + 19];
    if (x == 1) ++inbreeding[39];
  }
  for (int b = 1; b <= 20; ++b) EXPECT_EQ(t.pmatHist(1, 2, 0, b), unit[b]) << "bin " << b;
  for (int b = 0; b < 40; ++b) EXPECT_EQ(t.FvalueHist[1][b], inbreeding[b]) << "bin " << b - 19;
}

// All of pmat is checked first, then Fvalue, then migmat. Each bad rate prints its whole column,
// so the two bad cells of column 2 give the same block twice.
TEST_F(TalliesTest, WarningsComeInTheOrderFoundAndOutOfRangeValuesStayInTheMoments) {
  chain.pmat[1][2][1] = 1.25;
  chain.pmat[2][1][0] = -0.25;
  chain.Fvalue[1] = 1.5;
  chain.migmat[1][2] = -0.5;
  chain.migmat[2][2] = 1.5;
  sample();
  EXPECT_EQ(capture.text(),
            "pmat is not bound between 0 and 1.\n"
            "pmat is not bound between 0 and 1.\n"
            "Fvalue is not bound between -1 and 1.\n"
            "  population 1 has an Fvalue of 1.5\n"
            "migmat is not bound between 0 and 1.\n"
            "Values for the faulty migration rates:\n"
            "Migration into 2\n"
            "Rate from population 1 is -0.5\n"
            "Rate from population 2 is 1.5\n"
            "migmat is not bound between 0 and 1.\n"
            "Values for the faulty migration rates:\n"
            "Migration into 2\n"
            "Rate from population 1 is -0.5\n"
            "Rate from population 2 is 1.5\n");
  // Three of the five values return to their range. The means still include the first sample: pmat
  // gives (1.25 + 0.25) / 2 = 0.75 with variance 1 / 2 = 0.5, and the rate gives (1.5 + 0.5) / 2 =
  // 1.
  chain.pmat[1][2][1] = 0.25;
  chain.Fvalue[1] = 0.5;
  chain.migmat[2][2] = 0.5;
  sample();
  EXPECT_EQ(t.pmatMean[1][2][1], 0.75);
  EXPECT_EQ(t.pmatVar[1][2][1], 0.5);
  EXPECT_EQ(t.FvalueMean[1], 1);
  EXPECT_EQ(t.migmatMean[2][2], 1);
  EXPECT_EQ(binTotal(frequencyBins(t, 1, 2, 1).data(), 1, histBins), 1);  // only the legal sample
  // 0.25 is 5/20, the lower edge of bin 6; in the same way the rate 0.5 opens bin 11.
  EXPECT_EQ(t.pmatHist(1, 2, 1, 6), 1);
  EXPECT_EQ(binTotal(t.migmatHist[2][2], 1, histBins), 1);
  EXPECT_EQ(t.migmatHist[2][2][11], 1);
}

// assignCount is indexed by individual, source population and migrant time. Individual 2 is
// changed after two samples, so its three counts split into 2 and 1.
TEST_F(TalliesTest, AncestriesAreCountedPerIndividualAndSummedPerSampledPopulation) {
  sample();
  sample();
  s->data.individuals[2].sourcePop = 2;  // ind-b becomes a non-migrant of 2
  s->data.individuals[2].migrantTime = 0;
  sample();
  EXPECT_EQ(t.assignCount(1, 1, 0), 3);
  EXPECT_EQ(t.assignCount(2, 1, 1), 2);
  EXPECT_EQ(t.assignCount(2, 2, 0), 1);
  EXPECT_EQ(t.assignCount(3, 2, 0), 3);
  for (int k = 1; k <= 3; ++k) {
    int total = 0;
    for (int p = 1; p <= 2; ++p)
      for (int time = 0; time < 3; ++time) total += t.assignCount(k, p, time);
    // Each sample puts an individual in exactly one cell, so its counts add up to the number of
    // samples.
    EXPECT_EQ(total, t.sampleCount) << "individual " << k;
  }
  finishTallies(t, s->data);
  EXPECT_EQ(t.popAssignSum[1][1][0], 3);
  EXPECT_EQ(t.popAssignSum[2][1][1], 2);
  // The first index is the population an individual was sampled in. Individuals 2 and 3 both
  // belong to population 2: one count from individual 2 and three from individual 3 make 4.
  EXPECT_EQ(t.popAssignSum[2][2][0], 4);
  EXPECT_EQ(t.popAssignSum[1][2][0] + t.popAssignSum[1][1][1] + t.popAssignSum[2][1][0], 0);
}

TEST_F(TalliesTest, ImputedAllelesAreCountedOnlyAtMissingGenotypes) {
  s->data.individuals[1].genotype[1][0] = 2;  // read genotypes are never counted
  sample();
  s->data.individuals[2].genotype[1][1] = 1;  // ind-b now imputed 10/12
  sample();
  // Ranks 0 and 1: ind-b at locus 1, ind-c at locus 2.
  EXPECT_EQ(t.missingAlleleCount[0][0], 2);
  // Individual 2 has alleles 0 and 2 in the first sample and 0 and 1 in the second, so allele 0 is
  // counted twice and the others once each.
  EXPECT_EQ(t.missingAlleleCount[0][1], 1);
  EXPECT_EQ(t.missingAlleleCount[0][2], 1);
  EXPECT_EQ(t.missingAlleleCount[1][0], 0);
  // Both samples see the pair 1/1, giving 2 * 2 = 4.
  EXPECT_EQ(t.missingAlleleCount[1][1], 4);  // a homozygous pair counts twice
  // There are only two missing genotypes, so the row after them has to stay empty.
  for (int a = 0; a < kAlleleSlots; ++a) EXPECT_EQ(t.missingAlleleCount[2][a], 0);
}

TEST_F(TalliesTest, ImputedAllelesFromTheChainsTableOfMissingEntriesAreCountedAlike) {
  s->data.individuals[2].genotype[1][1] = 1;
  sample();
  // A copy of the counts taken without the chain's table, kept because the reset below clears the
  // originals.
  auto plain = std::make_unique<PosteriorTallies>(t);
  resetTallies(t);
  chain.tables.built = true;
  // An entry is an individual and a locus. They are listed in the order the ranks had without the
  // table, individual 2 at locus 1 and then individual 3 at locus 2, because the comparison goes
  // rank by rank.
  chain.tables.nMissingEntries = 2;
  chain.tables.missingEntries[0][0] = 2, chain.tables.missingEntries[0][1] = 1;
  chain.tables.missingEntries[1][0] = 3, chain.tables.missingEntries[1][1] = 2;
  sample();
  for (int e = 0; e < 3; ++e)
    for (int a = 0; a < kAlleleSlots; ++a)
      EXPECT_EQ(t.missingAlleleCount[e][a], plain->missingAlleleCount[e][a]) << "rank " << e << " allele " << a;
}

TEST_F(TalliesTest, TheStoreKeepsTheLastTwoThousandSamples) {
  // Each stored value tells which sample it came from. Dividing by 4096, a power of two, is exact
  // and keeps the rate below 1 for all 2001 samples.
  auto sampleNumber = [&](int k) {
    chain.logLMt = k;
    chain.logLX = 0.5 * k;
    chain.migmat[2][1] = k / 4096.0;
    sample();
  };
  // One short of the capacity: the next free slot is 1999 and nothing has been overwritten yet.
  for (int k = 1; k <= 1999; ++k) sampleNumber(k);
  EXPECT_EQ(t.storeNext, 1999);
  EXPECT_FALSE(t.storeWrapped);
  finishTallies(t, s->data);
  EXPECT_EQ(t.nStored, 1999);
  EXPECT_EQ(t.storedLogLMt[1998], 1999);

  sampleNumber(2000);
  // The slot number returns to 0 once the last slot is filled. It then reads the same as for an
  // empty store, so storeWrapped is needed to tell 2000 samples from none.
  EXPECT_EQ(t.storeNext, 0);
  EXPECT_TRUE(t.storeWrapped);
  finishTallies(t, s->data);
  EXPECT_EQ(t.nStored, 2000);
  EXPECT_EQ(t.storedLogLMt[1999], 2000);

  sampleNumber(2001);
  EXPECT_EQ(t.storeNext, 1);
  EXPECT_TRUE(t.storeWrapped);
  finishTallies(t, s->data);
  EXPECT_EQ(t.nStored, 2000);
  EXPECT_EQ(t.sampleCount, 2001);
  // Sample 2001 takes the place of sample 1 in slot 0, while slot 1 still holds sample 2. The
  // stored total is the sum of both logs, 2001 + 1000.5 = 3001.5.
  EXPECT_EQ(t.storedLogLMt[0], 2001);
  EXPECT_EQ(t.storedLogLX[0], 1000.5);
  EXPECT_EQ(t.storedLogLTotal[0], 3001.5);
  EXPECT_EQ(t.migmatStore[2][1][0], 2001 / 4096.0);
  EXPECT_EQ(t.storedLogLMt[1], 2);
  EXPECT_EQ(t.migmatStore[2][1][1], 2 / 4096.0);
  EXPECT_EQ(t.migmatStore[1][1][1], 0.875);
}

}  // namespace
}  // namespace migrastat
