// The corrected allele-frequency, missing-genotype and migration-rate moves
// must leave the posterior invariant. Each is checked where the posterior is
// known exactly: the missing-genotype kernel is enumerated over its finite
// state space, and the two rescaling moves are run alone under a flat
// likelihood (no individuals), where the chain must return the prior. Each
// check also shows that the moves as first published fail it, so that the
// test keeps its power.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "model/test_chain.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

using test::HandChain;
using test::SeededUniforms;

// ---------------------------------------------------------------------------
// Missing-genotype move: one missing entry at a locus of three alleles with
// frequencies 0.5, 0.3, 0.2 and no inbreeding. Its state is the ordered pair
// stored for the entry; the posterior of an unordered genotype is its
// likelihood, shared evenly between the two orders of a heterozygote.

constexpr int kAlleles = 3;
constexpr int kStates = kAlleles * kAlleles;

struct OneMissingEntry : HandChain {
  int missing = 0;
  explicit OneMissingEntry(MoveRules moveRules) : HandChain(2, {kAlleles}) {
    rules = moveRules;
    const double p[kAlleles] = {0.5, 0.3, 0.2};
    for (int k = 1; k <= 2; ++k)
      for (int a = 0; a < kAlleles; ++a) chain->pmat[k][1][a] = p[a];
    addNonMigrant(1, 0, 1);
    missing = addNonMigrant(1, 0, 0);
    markMissing(missing, 1);
    addNonMigrant(2, 2, 2);
    ready();
  }
  void setPair(int state) {
    data->individuals[missing].genotype[1][0] = state / kAlleles;
    data->individuals[missing].genotype[1][1] = state % kAlleles;
    ready();
  }
  int pair() const {
    const int* g = data->individuals[missing].genotype[1];
    return g[0] * kAlleles + g[1];
  }
};

// The probability that the move accepts `to` from `from`, found from the move
// itself: accepted without a draw, or accepted exactly for draws below a
// threshold, which bisection finds to double precision.
double acceptance(OneMissingEntry& s, int from, int to) {
  const std::vector<double> proposal = {0.5, (to / kAlleles + 0.5) / kAlleles, (to % kAlleles + 0.5) / kAlleles};
  auto acceptsWith = [&](double u) {
    s.setPair(from);
    std::vector<double> script = proposal;
    script.push_back(u);
    s.uniforms.script(script);
    ChainContext c = s.context();
    missingGenotypeMove(c);
    return std::pair{s.pair() == to, s.uniforms.taken() == 3};
  };
  if (auto [accepted, noDraw] = acceptsWith(0.5); noDraw) return accepted ? 1.0 : 0.0;
  double lo = 0, hi = 1;
  for (int k = 0; k < 60; ++k) {
    const double mid = (lo + hi) / 2;
    (acceptsWith(mid).first ? lo : hi) = mid;
  }
  return lo;
}

using Kernel = std::array<std::array<double, kStates>, kStates>;

Kernel missingMoveKernel(MoveRules rules) {
  OneMissingEntry s(rules);
  Kernel T{};
  for (int from = 0; from < kStates; ++from) {
    double leave = 0;
    for (int to = 0; to < kStates; ++to) {
      if (to == from) continue;
      T[from][to] = acceptance(s, from, to) / kStates;
      leave += T[from][to];
    }
    T[from][from] = 1 - leave;
  }
  return T;
}

std::array<double, kStates> stationary(const Kernel& T) {
  std::array<double, kStates> pi;
  pi.fill(1.0 / kStates);
  for (int round = 0; round < 20000; ++round) {
    std::array<double, kStates> next{};
    for (int s = 0; s < kStates; ++s)
      for (int t = 0; t < kStates; ++t) next[t] += pi[s] * T[s][t];
    pi = next;
  }
  return pi;
}

TEST(CorrectedMissingGenotypeMove, KernelLeavesTheUnorderedGenotypePosteriorInvariant) {
  const double p[kAlleles] = {0.5, 0.3, 0.2};
  std::array<double, kStates> posterior;
  for (int s = 0; s < kStates; ++s) {
    const int a = s / kAlleles, b = s % kAlleles;
    posterior[s] = p[a] * p[b];  // a heterozygote's 2 p q, half for each order
  }

  const std::array<double, kStates> corrected = stationary(missingMoveKernel(MoveRules::Corrected));
  for (int s = 0; s < kStates; ++s)
    EXPECT_NEAR(corrected[s], posterior[s], 1e-6) << "pair " << s / kAlleles << s % kAlleles;

  // The first published correction holds the heterozygote of alleles 1 and 2
  // far above its posterior of 12%.
  const std::array<double, kStates> published = stationary(missingMoveKernel(MoveRules::AsFirstPublished));
  const double het12 = published[1 * kAlleles + 2] + published[2 * kAlleles + 1];
  EXPECT_NEAR(het12, 0.184, 0.005);
}

// ---------------------------------------------------------------------------
// The rescaling moves under a flat likelihood: with nobody in the data both
// log-likelihoods are constant, so a long run of one move alone must sample
// the prior: the average of a second moment over the run is compared with its
// exact value.

template <class Move, class Observe>
double averageAlone(HandChain& s, Move move, Observe observe, int moves, std::int32_t seed) {
  SeededUniforms draws(seed);
  double sum = 0;
  for (int k = 0; k < moves; ++k) {
    ChainContext c = s.context(draws.uniforms);
    move(c);  // a fresh context every move: the migration window starts again at deltam
    sum += observe();
  }
  return sum / moves;
}

// One population and ten alleles at one locus: the flat prior on the
// frequencies is the Dirichlet(1, ..., 1), whose marginals have mean 1/10 and
// variance 9 / (100 * 11). The square is averaged over the ten alleles.
double alleleFrequencyAlone(MoveRules rules, double deltap, std::int32_t seed) {
  HandChain s(1, {10});
  s.rules = rules;
  s.windows.deltap = deltap;
  s.ready();
  auto meanSquare = [&] {
    double sum = 0;
    for (int a = 0; a < 10; ++a) sum += s.chain->pmat[1][1][a] * s.chain->pmat[1][1][a];
    return sum / 10;
  };
  return averageAlone(s, alleleFrequencyMove, meanSquare, 1000000, seed);
}

TEST(CorrectedAlleleFrequencyMove, FlatLikelihoodReturnsTheDirichletPriorForAnyWindow) {
  // Seeded runs of a million moves come within 0.5% of the exact moment.
  const double secondMoment = 0.01 + 9.0 / 1100.0;
  for (double deltap : {0.05, 0.15, 0.5}) {
    SCOPED_TRACE(deltap);
    EXPECT_NEAR(alleleFrequencyAlone(MoveRules::Corrected, deltap, 11) / secondMoment, 1, 0.02);
    // As first published the moment is 6% to 10% too small for narrow
    // windows and half as large again for wide ones.
    EXPECT_GT(std::abs(alleleFrequencyAlone(MoveRules::AsFirstPublished, deltap, 11) / secondMoment - 1), 0.05);
  }
}

TEST(CorrectedAlleleFrequencyMove, SingleAlleleKeepsFrequencyOne) {
  HandChain s(2, {1});
  s.ready();
  SeededUniforms draws(5);
  for (int k = 0; k < 1000; ++k) {
    ChainContext c = s.context(draws.uniforms);
    alleleFrequencyMove(c);
    ASSERT_EQ(s.chain->pmat[1][1][0], 1.0);
    ASSERT_EQ(s.chain->pmat[2][1][0], 1.0);
  }
  EXPECT_EQ(s.changes.nChangesP, 0);
}

TEST(CorrectedAlleleFrequencyMove, OutOfRangeProposalIsRejectedWithoutRedrawOrScoring) {
  // F = -0.5 puts the floor at 1/3: from 0.4 a step of +0.3 leaves 0.3 for
  // the other allele. Population, locus, allele and step: four draws only.
  HandChain s(2, {2});
  s.chain->pmat[1][1][0] = 0.4, s.chain->pmat[1][1][1] = 0.6;
  s.chain->Fvalue[1] = -0.5;
  s.windows.deltap = 0.3;
  s.addNonMigrant(1, 0, 1);
  s.ready();
  const double logLXNew = s.chain->logLXNew;
  s.run(alleleFrequencyMove, {0.2, 0.7, 0.2, 1.0});
  EXPECT_EQ(s.chain->pmat[1][1][0], 0.4);
  EXPECT_EQ(s.chain->logLXNew, logLXNew);
  EXPECT_EQ(s.changes.nChangesP, 0);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

// Four populations: under the prior of the corrected moves a migration rate
// is m = w B with w uniform on [0, 1/3] and B ~ Beta(1, 2): E m^2 = 1/162.
// The squares are averaged over the twelve entries off the diagonal.
double migrationRateAlone(MoveRules rules, std::int32_t seed) {
  HandChain s(4, {2});
  s.rules = rules;
  s.ready();
  auto squares = [&] {
    double sum = 0;
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        if (i != j) sum += s.chain->migmat[i][j] * s.chain->migmat[i][j];
    return sum / 12;
  };
  return averageAlone(s, migrationRateMove, squares, 1000000, seed);
}

TEST(CorrectedMigrationRateMove, FlatLikelihoodReturnsThePriorOfTheColumn) {
  // Seeded runs come within 0.6% of the exact moment; as first published the
  // moment is 9% too large.
  EXPECT_NEAR(migrationRateAlone(MoveRules::Corrected, 23) * 162, 1, 0.03);
  EXPECT_GT(migrationRateAlone(MoveRules::AsFirstPublished, 23) * 162, 1.06);
}

TEST(CorrectedMigrationRateMove, OutOfRangeProposalIsRejectedWithoutRedrawOrScoring) {
  // Three populations and a wide window: the diagonal of column 1 pushed
  // above 1 turns the other entries negative. i, j and the step only.
  HandChain s(3, {2});
  s.chain->migmat[1][1] = 0.7, s.chain->migmat[2][1] = 0.2, s.chain->migmat[3][1] = 0.1;
  s.windows = startingWindows(0.15, 0.5, 0.15);
  s.addNonMigrant(2);
  s.ready();
  const double logLMtNew = s.chain->logLMtNew;
  // i = j = 1; step -0.45 gives y = 0.25 <= 2/3, reflected to 4/3 - 0.25 > 1.
  s.run(migrationRateMove, {0.1, 0.1, (-0.45 + 0.5) / 1.0});
  EXPECT_EQ(s.chain->migmat[1][1], 0.7);
  EXPECT_EQ(s.chain->logLMtNew, logLMtNew);
  EXPECT_EQ(s.changes.nChangesM, 0);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

}  // namespace
}  // namespace migrastat
