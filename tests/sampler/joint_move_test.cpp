// The joint move keeps the target: under a flat likelihood (every genotype
// missing) the whole chain with the joint move after every iteration returns
// the prior's closed forms; on a tiny data set, plain and heated, it returns
// the marginals of the chain without it (itself checked exactly move by
// move). Both on both engines; and the helpers' closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/test_chain.h"
#include "sampler/iteration_loop.h"
#include "sampler/joint_move.h"
#include "support/batch_mean.h"

namespace migrastat {
namespace {

using test::HandChain;
using test::SeededUniforms;

const ChainEngine kEngines[] = {ChainEngine::Straightforward, ChainEngine::Tabulated};
// Joint moves after every iteration: enough that the marginals would show
// any bias of theirs.
constexpr int kJointMoves = 4;

TEST(JointMoveHelpers, LogGammaAndTheColumnMarginalMatchClosedForms) {
  for (double x : {1.0, 1.5, 2.0, 7.25, 10.0, 55.5, 1234.0})
    EXPECT_NEAR(logGammaReal(x), std::lgamma(x), 1e-11 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
  // Two populations, one non-migrant and one migrant's offspring: the
  // integral over u = 3 m[2][1] in (0, 1) of (1 - u) (2 u / 3) is 1/9.
  std::int32_t from[3] = {0, 0, 1};
  EXPECT_NEAR(columnLogMarginal(2, 1, 1, from, 1, 1), std::log(1.0 / 9), 1e-11);
  // Three populations, two migrants from 2 (t = 1), nobody else: the
  // integral of (u w / 3)^2 with u uniform and w flat on (0, 1) is 1/81.
  std::int32_t three[4] = {0, 0, 2, 0};
  EXPECT_NEAR(columnLogMarginal(3, 1, 0, three, 0, 1), std::log(1.0 / 81), 1e-11);
  // Tempered by 1/2: the integral of (u w / 3) over the same is 1/12.
  EXPECT_NEAR(columnLogMarginal(3, 1, 0, three, 0, 0.5), std::log(1.0 / 12), 1e-11);
}

TEST(JointMoveHelpers, GammaDrawsHaveTheirMeanAndVariance) {
  SeededUniforms draws(17);
  for (double shape : {1.0, 2.5, 40.0}) {
    double sum = 0, squares = 0;
    constexpr int kDraws = 200000;
    for (int k = 0; k < kDraws; ++k) {
      const double x = drawGamma(shape, draws.uniforms);
      sum += x;
      squares += x * x;
    }
    const double mean = sum / kDraws, variance = squares / kDraws - mean * mean;
    EXPECT_NEAR(mean, shape, 0.01 * shape) << shape;
    EXPECT_NEAR(variance, shape, 0.03 * shape) << shape;
  }
}

// Two populations of three, one locus of two alleles, every genotype
// missing: the posterior is the prior. m[1][1] is uniform on (2/3, 1), of
// mean 5/6; an individual is a non-migrant with probability E(3 m - 2) = 1/2,
// a migrant 1/6, a migrant's offspring 1/3; the smaller frequency q of a
// population has density 1 / ((1 - q) ln 2) on (0, 1/2), of mean
// 1 - 1 / (2 ln 2), and P(F < 0) is the same number.
TEST(JointMove, UnderAFlatLikelihoodTheChainReturnsThePrior) {
  const double quarter = 1 - 1 / (2 * std::log(2.0));
  for (ChainEngine engine : kEngines) {
    SCOPED_TRACE(engine == ChainEngine::Tabulated ? "tabulated" : "straightforward");
    HandChain s(2, {2});
    s.engine = engine;
    for (int k = 0; k < 6; ++k) s.markMissing(s.addNonMigrant(k < 3 ? 1 : 2, 0, 1), 1);
    s.ready();
    JointMoveCounts counts;
    SeededUniforms draws(23);
    test::BatchMean stay(2000), share[3] = {test::BatchMean(2000), test::BatchMean(2000), test::BatchMean(2000)},
                                smaller(2000), negativeF(2000);
    constexpr int kIterations = 600000;
    for (int k = 0; k < kIterations; ++k) {
      ChainContext c = s.context(draws.uniforms);
      runIteration(c);
      for (int m = 0; m < kJointMoves; ++m) jointMove(c, counts);
      s.windows = c.windows;
      stay.add(s.chain->migmat[1][1]);
      double t[3] = {};
      for (int i = 1; i <= 6; ++i) t[s.data->individuals[i].migrantTime] += 1.0 / 6;
      for (int x = 0; x < 3; ++x) share[x].add(t[x]);
      const double p = s.chain->pmat[1][1][0];
      smaller.add(p < 0.5 ? p : 1 - p);
      negativeF.add(s.chain->Fvalue[2] < 0 ? 1 : 0);
    }
    ASSERT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
    EXPECT_GT(counts.accepted[0], counts.proposed[0] / 100) << "absorbs accepted";
    EXPECT_GT(counts.accepted[1], counts.proposed[1] / 100) << "releases accepted";
    const auto expectNear = [](const test::BatchMean& b, double expected, const char* what) {
      EXPECT_NEAR(b.mean(), expected, 4 * b.error() + 1e-3) << what << " (error " << b.error() << ")";
    };
    expectNear(stay, 5.0 / 6, "m[1][1]");
    expectNear(share[0], 0.5, "non-migrants");
    expectNear(share[1], 1.0 / 6, "migrants");
    expectNear(share[2], 1.0 / 3, "migrants' offspring");
    expectNear(smaller, quarter, "smaller frequency");
    expectNear(negativeF, quarter, "P(F < 0)");
  }
}

// A tiny data set, at beta 1 and 1/2: the chain with the joint move after
// every iteration against the chain without it.
TEST(JointMove, OnDataTheChainReturnsTheMarginalsOfThePlainChain) {
  for (double beta : {1.0, 0.5}) {
    SCOPED_TRACE("beta " + std::to_string(beta));
    const auto run = [beta](bool joint, ChainEngine engine, std::vector<test::BatchMean>& out) {
      HandChain s(2, {3, 2});
      s.engine = engine;
      s.beta = beta;
      s.addNonMigrant(1, 0, 0);
      s.addNonMigrant(1, 0, 1);
      s.addNonMigrant(1, 0, 0);
      s.add(1, 2, 2, 1, 2);
      s.addNonMigrant(2, 1, 1);
      s.addNonMigrant(2, 2, 1);
      s.add(2, 1, 1, 1, 1);
      s.addNonMigrant(2, 0, 2);
      s.ready();
      JointMoveCounts counts;
      SeededUniforms draws(joint ? 31 : 37);
      constexpr int kIterations = 600000;
      for (int k = 0; k < kIterations; ++k) {
        ChainContext c = s.context(draws.uniforms);
        runIteration(c);
        if (joint)
          for (int m = 0; m < kJointMoves; ++m) jointMove(c, counts);
        s.windows = c.windows;
        out[0].add(s.chain->migmat[2][1]);
        out[1].add(s.chain->Fvalue[1]);
        out[2].add(s.chain->pmat[1][1][0]);
        out[3].add(s.chain->pmat[2][2][1]);
        double stay = 0;
        for (int i = 1; i <= 4; ++i) stay += s.data->individuals[i].migrantTime == 0 ? 0.25 : 0;
        out[4].add(stay);
      }
      EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
      if (joint) {
        EXPECT_GT(counts.accepted[0], counts.proposed[0] / 1000) << "absorbs accepted";
        EXPECT_GT(counts.accepted[1], counts.proposed[1] / 1000) << "releases accepted";
      }
    };
    const char* names[] = {"m[2][1]", "F[1]", "p[1][1][0]", "p[2][2][1]", "non-migrants of 1"};
    std::vector<test::BatchMean> plain(5, test::BatchMean(2000));
    run(false, ChainEngine::Tabulated, plain);
    for (ChainEngine engine : kEngines) {
      SCOPED_TRACE(engine == ChainEngine::Tabulated ? "tabulated" : "straightforward");
      std::vector<test::BatchMean> joint(5, test::BatchMean(2000));
      run(true, engine, joint);
      for (int k = 0; k < 5; ++k) {
        const double error =
            std::hypot(plain[static_cast<std::size_t>(k)].error(), joint[static_cast<std::size_t>(k)].error());
        EXPECT_NEAR(joint[static_cast<std::size_t>(k)].mean(), plain[static_cast<std::size_t>(k)].mean(),
                    4 * error + 1e-3)
            << names[k] << " (error " << error << ")";
      }
    }
  }
}

}  // namespace
}  // namespace migrastat
