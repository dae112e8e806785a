// The redraw move keeps the target: under a flat likelihood (every genotype
// missing) the whole chain with redraws after every iteration returns the
// prior's closed forms; on a tiny data set of three populations, plain and
// heated, it returns the marginals of the chain without it. Both on both
// engines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/test_chain.h"
#include "sampler/iteration_loop.h"
#include "sampler/redraw_move.h"
#include "support/batch_mean.h"

namespace migrastat {
namespace {

using test::HandChain;
using test::SeededUniforms;

const ChainEngine kEngines[] = {ChainEngine::Straightforward, ChainEngine::Tabulated};
constexpr int kRedraws = 4;  // after every iteration

void expectNear(const test::BatchMean& b, double expected, const char* what) {
  EXPECT_NEAR(b.mean(), expected, 4 * b.error() + 1e-3) << what << " (error " << b.error() << ")";
}

// Three populations of three, one locus of two alleles, every genotype
// missing: the posterior is the prior. m[1][1] is uniform on (2/3, 1), of
// mean 5/6, and m[2][1] of mean 1/12; an individual is a non-migrant with
// probability 1/2, a migrant 1/6, a migrant's offspring 1/3, and from
// population 2 (sampled in 1) with probability 1/4; the smaller frequency q
// of a population has mean 1 - 1 / (2 ln 2), and P(F < 0) is that number.
TEST(RedrawMove, UnderAFlatLikelihoodTheChainReturnsThePrior) {
  const double quarter = 1 - 1 / (2 * std::log(2.0));
  for (ChainEngine engine : kEngines) {
    SCOPED_TRACE(engine == ChainEngine::Tabulated ? "tabulated" : "straightforward");
    HandChain s(3, {2});
    s.engine = engine;
    for (int k = 0; k < 9; ++k) s.markMissing(s.addNonMigrant(k / 3 + 1, 0, 1), 1);
    s.ready();
    RedrawMoveCounts counts;
    counts.shape(3);
    SeededUniforms draws(41);
    test::BatchMean stay(2000), rate21(2000), fromTwo(2000), smaller(2000), negativeF(2000);
    std::vector<test::BatchMean> share(3, test::BatchMean(2000));
    constexpr int kIterations = 250000;
    for (int k = 0; k < kIterations; ++k) {
      ChainContext c = s.context(draws.uniforms);
      runIteration(c);
      for (int m = 0; m < kRedraws; ++m) redrawMove(c, counts);
      s.windows = c.windows;
      stay.add(s.chain->migmat[1][1]);
      rate21.add(s.chain->migmat[2][1]);
      double t[3] = {}, two = 0;
      for (int i = 1; i <= 9; ++i) {
        const Individual& r = s.data->individuals[i];
        t[r.migrantTime] += 1.0 / 9;
        if (r.sampledPop == 1 && r.migrantTime > 0 && r.sourcePop == 2) two += 1.0 / 3;
      }
      for (int x = 0; x < 3; ++x) share[static_cast<std::size_t>(x)].add(t[x]);
      fromTwo.add(two);
      const double p = s.chain->pmat[1][1][0];
      smaller.add(p < 0.5 ? p : 1 - p);
      negativeF.add(s.chain->Fvalue[3] < 0 ? 1 : 0);
    }
    ASSERT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
    EXPECT_GT(counts.totalAccepted(), counts.totalProposed() / 10) << "redraws accepted";
    expectNear(stay, 5.0 / 6, "m[1][1]");
    expectNear(rate21, 1.0 / 12, "m[2][1]");
    expectNear(share[0], 0.5, "non-migrants");
    expectNear(share[1], 1.0 / 6, "migrants");
    expectNear(share[2], 1.0 / 3, "migrants' offspring");
    expectNear(fromTwo, 0.25, "descendants of 2 in 1");
    expectNear(smaller, quarter, "smaller frequency");
    expectNear(negativeF, quarter, "P(F < 0)");
  }
}

// A tiny data set of three populations, at beta 1 and 1/2: the chain with
// redraws after every iteration against the chain without them.
TEST(RedrawMove, OnDataTheChainReturnsTheMarginalsOfThePlainChain) {
  constexpr int kMeans = 7;
  for (double beta : {1.0, 0.5}) {
    SCOPED_TRACE("beta " + std::to_string(beta));
    const auto run = [beta](bool redraw, ChainEngine engine, std::vector<test::BatchMean>& out) {
      HandChain s(3, {3, 2});
      s.engine = engine;
      s.beta = beta;
      s.addNonMigrant(1, 0, 0);
      s.addNonMigrant(1, 0, 1);
      s.add(1, 2, 2, 1, 2);
      s.add(1, 3, 1, 1, 1);
      s.addNonMigrant(2, 1, 1);
      s.addNonMigrant(2, 2, 1);
      s.add(2, 1, 1, 1, 1);
      s.addNonMigrant(3, 0, 2);
      s.addNonMigrant(3, 2, 2);
      s.ready();
      RedrawMoveCounts counts;
      counts.shape(3);
      SeededUniforms draws(redraw ? 43 : 47);
      constexpr int kIterations = 250000;
      for (int k = 0; k < kIterations; ++k) {
        ChainContext c = s.context(draws.uniforms);
        runIteration(c);
        if (redraw)
          for (int m = 0; m < kRedraws; ++m) redrawMove(c, counts);
        s.windows = c.windows;
        out[0].add(s.chain->migmat[2][1]);
        out[1].add(s.chain->migmat[3][1]);
        out[2].add(s.chain->Fvalue[1]);
        out[3].add(s.chain->pmat[1][1][0]);
        out[4].add(s.chain->pmat[3][2][1]);
        double stay = 0, fromThree = 0;
        for (int i = 1; i <= 4; ++i) {
          const Individual& r = s.data->individuals[i];
          stay += r.migrantTime == 0 ? 0.25 : 0;
          fromThree += r.migrantTime > 0 && r.sourcePop == 3 ? 0.25 : 0;
        }
        out[5].add(stay);
        out[6].add(fromThree);
      }
      EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
      if (redraw) {
        EXPECT_GT(counts.totalAccepted(), counts.totalProposed() / 100) << "redraws accepted";
      }
    };
    const char* names[kMeans] = {
        "m[2][1]", "m[3][1]", "F[1]", "p[1][1][0]", "p[3][2][1]", "non-migrants of 1", "descendants of 3 in 1"};
    std::vector<test::BatchMean> plain(kMeans, test::BatchMean(2000));
    run(false, ChainEngine::Tabulated, plain);
    for (ChainEngine engine : kEngines) {
      SCOPED_TRACE(engine == ChainEngine::Tabulated ? "tabulated" : "straightforward");
      std::vector<test::BatchMean> redrawn(kMeans, test::BatchMean(2000));
      run(true, engine, redrawn);
      for (std::size_t k = 0; k < kMeans; ++k) {
        const double error = std::hypot(plain[k].error(), redrawn[k].error());
        EXPECT_NEAR(redrawn[k].mean(), plain[k].mean(), 4 * error + 1e-3) << names[k] << " (error " << error << ")";
      }
    }
  }
}

}  // namespace
}  // namespace migrastat
