/*
 * Checks the log-likelihood of the ancestry states, and the count ratio used when one state
 * changes, against values worked out by hand. ThreePops sets a fixed migration matrix and adds
 * individuals; its value() rescores the state first, because the likelihood takes a constant term
 * that depends on how many are sampled in each population. The expected sums are built from
 * lnGammaOf and nonMigrantLog. Tests with EXPECT_EQ demand the same bits, so there the order of
 * additions matters; the others allow 1e-12.
 */
#include "model/ancestry_likelihood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/test_chain.h"
#include "numeric/log_gamma.h"

namespace migrastat {
namespace {

using test::HandChain;

// The log of count factorial, as ln Gamma(count + 1): a count of 4 gives ln 24, within the
// accuracy of logGamma.
double lnGammaOf(int count) { return logGamma(static_cast<float>(count + 1)); }

// Three populations with uneven columns; nA, nB, nC non-migrants sampled in
// each (none when zero).
struct ThreePops : HandChain {
  ThreePops(int nA, int nB, int nC) : HandChain(3, {2}) {
    // The first index is the source population and the second the one sampled in; index 0 is
    // unused. Each column sums to 1, for example 0.80 + 0.15 + 0.05.
    const double m[4][4] = {{}, {0, 0.80, 0.05, 0.10}, {0, 0.15, 0.90, 0.02}, {0, 0.05, 0.05, 0.88}};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) chain->migmat[i][j] = m[i][j];
    for (int k = 0; k < nA; ++k) addNonMigrant(1);
    for (int k = 0; k < nB; ++k) addNonMigrant(2);
    for (int k = 0; k < nC; ++k) addNonMigrant(3);
  }
  double value() {
    // Has to come first: ancestryLogConst would otherwise belong to the individuals present at an
    // earlier scoring.
    scoreCurrentState();
    return ancestryLogLikelihood(data->nIndividuals, data->nPops, data->individuals, chain->migmat,
                                 chain->ancestryLogConst);
  }
  void scoreCurrentState() { test::scoreCurrentState(*data, *chain); }
  double nonMigrantLog(int j) {
    double s = 0;
    for (int i = 1; i <= 3; ++i) s += i == j ? 0 : chain->migmat[i][j];
    // A rate m counts once for time 1 and twice for time 2, hence the factor 3. For population 1
    // the rates are 0.15 + 0.05, which gives ln(1 - 0.6).
    return std::log(1 - 3 * s);
  }
};

TEST(AncestryLikelihood, AllNonMigrantsGiveTheNonMigrantProbabilities) {
  ThreePops s(4, 7, 2);
  const double expected = 4 * s.nonMigrantLog(1) + 7 * s.nonMigrantLog(2) + 2 * s.nonMigrantLog(3);
  EXPECT_NEAR(s.value(), expected, 1e-12);
}

TEST(AncestryLikelihood, PopulationWithoutIndividualsAddsNothing) {
  ThreePops s(4, 7, 0);
  EXPECT_NEAR(s.value(), 4 * s.nonMigrantLog(1) + 7 * s.nonMigrantLog(2), 1e-12);
}

// The constant holds ln 5! for population 1, and the cells take off ln 4! and ln 1!, leaving ln 5
// for the choice of the migrant.
TEST(AncestryLikelihood, OneMigrantAddsItsRateTermAndLeavesTheNonMigrantCount) {
  for (int t : {1, 2}) {
    ThreePops s(4, 3, 0);
    s.add(1, 2, t);  // a fifth individual of population 1, from population 2
    const double constTerm = lnGammaOf(5) + lnGammaOf(3);
    const double expected = constTerm + std::log(t * 0.15) - lnGammaOf(1) + 4 * s.nonMigrantLog(1) - lnGammaOf(4) +
                            3 * s.nonMigrantLog(2) - lnGammaOf(3);
    EXPECT_NEAR(s.value(), expected, 1e-12) << "t = " << t;
  }
}

TEST(AncestryLikelihood, SumsInTheDocumentedOrder) {
  ThreePops s(2, 1, 1);
  s.add(1, 3, 2);
  s.add(2, 1, 1);
  s.add(2, 1, 1);
  s.scoreCurrentState();
  const auto& m = s.chain->migmat;
  // n[t][from][into]: (2 into 1, none), (1 into 2: t=1 twice), (3 into 1: t=2 once).
  int n[3][4][4] = {};
  n[2][3][1] = 1;
  n[1][1][2] = 2;
  double L = s.chain->ancestryLogConst;
  for (int t = 1; t <= 2; ++t)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        if (i != j) L += n[t][i][j] * std::log(t * m[i][j]) - lnGammaOf(n[t][i][j]);
  const int n0[4] = {0, 2, 1, 1};
  for (int i = 1; i <= 3; ++i) {
    double sum = 0;
    for (int j = 1; j <= 3; ++j)
      if (j != i) {
        // Added in two steps, as 3 * m[j][i] could round differently and break the exact
        // comparison below.
        sum += m[j][i];
        sum += 2 * m[j][i];
      }
    L += n0[i] * std::log(1 - sum) - lnGammaOf(n0[i]);
  }
  EXPECT_EQ(s.value(), L);
}

TEST(AncestryLikelihood, DependsOnlyOnTheCounts) {
  ThreePops s(3, 2, 2);
  s.add(1, 2, 1);
  s.add(3, 1, 2);
  s.add(2, 3, 2);
  const double forward = s.value();
  const int n = s.data->nIndividuals;
  // Reverses the records by swapping from both ends; the second loop then moves the first record
  // to the end.
  for (int k = 1; k <= n / 2; ++k) s.data->individuals.swapRecords(k, n + 1 - k);
  EXPECT_EQ(s.value(), forward);
  for (int k = 1; k < n; ++k) s.data->individuals.swapRecords(k, k + 1);  // the first last
  EXPECT_EQ(s.value(), forward);
}

TEST(AncestryLikelihood, RecordsOutOfRangeAreNotCounted) {
  ThreePops s(3, 2, 0);
  const double plain = s.value();
  // Times run from 0 to 2 and populations from 1 to 3, so these two records each lie just past the
  // upper end.
  s.data->individuals[s.add(1, 2, 1)].migrantTime = 3;
  s.data->individuals[s.add(2, 1, 1)].sourcePop = 4;
  // Nor are states that mix a non-migrant's source with a migrant's time.
  s.add(1, 1, 1);
  s.add(2, 2, 2);
  s.add(3, 1, 0);
  s.scoreCurrentState();
  const double constTerm = s.chain->ancestryLogConst;
  // Only the constant term sees the extra records.
  EXPECT_NEAR(
      ancestryLogLikelihood(s.data->nIndividuals, 3, s.data->individuals, s.chain->migmat, constTerm) - constTerm,
      plain - (lnGammaOf(3) + lnGammaOf(2)), 1e-12);
  // (The constant term counts them: 5, 4 and 1 sampled.)
  EXPECT_EQ(constTerm, lnGammaOf(5) + lnGammaOf(4) + lnGammaOf(1));
}

TEST(AncestryCountRatio, IsTheLogOfProposedCountPlusOneOverCurrentCount) {
  HandChain s(3, {1});
  const int i = s.addNonMigrant(1);
  s.ready();
  AncestryCounts counts(kPopulationRows, kPopulationRows, 4);
  s.chain->individualsNew[i].sourcePop = 2;
  s.chain->individualsNew[i].migrantTime = 1;
  // Alone in its cell, the proposed cell empty.
  counts[1][1][0] = 1;
  EXPECT_EQ(ancestryCountRatio(i, counts, s.data->individuals, s.chain->individualsNew), 0.0);
  // Three in its cell, five in the proposed one.
  counts[1][1][0] = 3;
  counts[1][2][1] = 5;
  EXPECT_EQ(ancestryCountRatio(i, counts, s.data->individuals, s.chain->individualsNew), std::log(2.0));
  // The quotient is rounded before the logarithm.
  counts[1][1][0] = 7;
  counts[1][2][1] = 2;
  EXPECT_EQ(ancestryCountRatio(i, counts, s.data->individuals, s.chain->individualsNew), std::log(3.0 / 7.0));
}

}  // namespace
}  // namespace migrastat
