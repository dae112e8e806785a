#include <gtest/gtest.h>

#include <cmath>

#include "model/test_chain.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

using test::HandChain;

// The scripted cases below follow the moves as first published; the tests of
// the corrected rules follow them.

// One locus of two alleles at 2/3 and 1/3 without inbreeding: the
// homozygote (0, 0) and the heterozygotes (0, 1) and (1, 0) are equally
// likely, 4/9 each; individual 2 is missing there.
struct OneMissing : HandChain {
  int missing = 0;
  OneMissing(int a, int b) : HandChain(2, {2}) {
    rules = MoveRules::AsFirstPublished;
    for (int k = 1; k <= 2; ++k) {
      chain->pmat[k][1][0] = 2.0 / 3.0;
      chain->pmat[k][1][1] = 1.0 / 3.0;
    }
    addNonMigrant(1, 0, 1);
    missing = addNonMigrant(1, a, b);
    markMissing(missing, 1);
    addNonMigrant(2, 1, 1);
    ready();
  }
  const int* pair() const { return data->individuals[missing].genotype[1]; }
};

// Draws for the entry (any, there is one) and an allele pair.
std::vector<double> propose(int a, int b) { return {0.77, (a + 0.5) / 2, (b + 0.5) / 2}; }

TEST(MissingGenotypeMove, UnchangedPairIsAcceptedWithoutADraw) {
  // d = h: 0 for a homozygote, ln 2 for a heterozygote.
  for (auto [a, b] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{0, 1}, std::pair{1, 0}}) {
    SCOPED_TRACE(testing::Message() << a << b);
    OneMissing s(a, b);
    s.run(missingGenotypeMove, propose(a, b));
    EXPECT_EQ(s.pair()[0], a);
    EXPECT_EQ(s.pair()[1], b);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

TEST(MissingGenotypeMove, HeterozygoteForHomozygoteOfEqualLikelihoodPassesAtHalfInSinglePrecision) {
  // d = ln 0.5 rounded to single precision, just below ln 0.5: e^d is
  // 0.49999999906..., so 0.4999999995 is rejected and 0.499999999 accepted.
  const double halfInSingle = std::exp(static_cast<double>(static_cast<float>(std::log(0.5))));
  ASSERT_LT(halfInSingle, 0.4999999995);
  for (double u : {0.3, 0.499999999, 0.4999999995, 0.5, 0.7}) {
    SCOPED_TRACE(u);
    OneMissing s(0, 0);
    auto script = propose(0, 1);
    script.push_back(u);
    s.run(missingGenotypeMove, script);
    const bool accepted = u < halfInSingle;
    EXPECT_EQ(s.pair()[1], accepted ? 1 : 0);
    EXPECT_NEAR(s.chain->logLXNew, s.chain->logLX, accepted ? 0.0 : 1e-14);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

TEST(MissingGenotypeMove, HomozygoteForHeterozygoteCarriesNoCorrection) {
  // Equal likelihoods and h = 0: d is a rounding error away from 0, so the
  // proposal passes with or without a draw (with h = ln 0.5 it would fail).
  OneMissing s(0, 1);
  s.uniforms.script({0.77, 0.2, 0.2, 0.999999});
  ChainContext c = s.context();
  missingGenotypeMove(c);
  EXPECT_GE(s.uniforms.taken(), 3u);
  EXPECT_EQ(s.pair()[0], 0);
  EXPECT_EQ(s.pair()[1], 0);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

TEST(MissingGenotypeMove, PicksTheEntryOfTheDrawnRankAmongIndividualsThenLoci) {
  HandChain s(2, {2, 2});
  s.rules = MoveRules::AsFirstPublished;
  s.addNonMigrant(1, 0, 1);
  s.addNonMigrant(1, 0, 1);
  s.addNonMigrant(2, 0, 1);
  s.markMissing(1, 2);
  s.markMissing(3, 1);
  s.markMissing(3, 2);
  s.ready();
  // 0.5 of three entries is rank 2: individual 3, locus 1. The proposal
  // (1, 0) swaps a heterozygote: d = ln 2 up to rounding, no draw.
  s.run(missingGenotypeMove, {0.5, 0.9, 0.1});
  const IndividualTable& ind = s.data->individuals;
  EXPECT_EQ(ind[3].genotype[1][0], 1);
  EXPECT_EQ(ind[3].genotype[1][1], 0);
  EXPECT_EQ(ind[3].genotype[2][0], 0);
  EXPECT_EQ(ind[1].genotype[2][0], 0);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

TEST(MissingGenotypeMove, SingleAlleleLocusAlwaysProposesTheHomozygoteOfAllele0) {
  HandChain s(2, {1});
  s.rules = MoveRules::AsFirstPublished;
  s.addNonMigrant(1);
  s.markMissing(1, 1);
  s.ready();
  s.run(missingGenotypeMove, {0.4, 0.99, 0.6});
  EXPECT_EQ(s.data->individuals[1].genotype[1][0], 0);
  EXPECT_EQ(s.data->individuals[1].genotype[1][1], 0);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

TEST(MissingGenotypeMove, RejectedProposalRestoresThePairAndKeepsItsScore) {
  OneMissing s(0, 0);
  // (1, 1) has probability 1/9 against 4/9: e^d = 1/4.
  s.run(missingGenotypeMove, {0.1, 0.9, 0.9, 0.26});
  EXPECT_EQ(s.pair()[0], 0);
  EXPECT_EQ(s.pair()[1], 0);
  EXPECT_NEAR(s.chain->logLXNew - s.chain->logLX, std::log(0.25), 1e-14);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

}  // namespace
}  // namespace migrastat
