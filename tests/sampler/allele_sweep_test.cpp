// The allele-frequency sweep (one proposal at each locus every iteration)
// keeps the target: it makes exactly one proposal per locus; under a flat
// likelihood its sweeps (nobody in the data) and the whole chain with joint
// moves (every genotype missing) return the prior's closed forms; on a tiny
// data set the whole chain with it, plain and heated, with joint moves,
// returns the marginals of the chain without it (itself checked exactly move
// by move). All on both engines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/test_chain.h"
#include "sampler/iteration_loop.h"
#include "sampler/joint_move.h"
#include "sampler/moves.h"
#include "support/batch_mean.h"

namespace migrastat {
namespace {

using test::HandChain;
using test::SeededUniforms;

const ChainEngine kEngines[] = {ChainEngine::Straightforward, ChainEngine::Tabulated};

const char* engineName(ChainEngine engine) {
  return engine == ChainEngine::Tabulated ? "tabulated" : "straightforward";
}

// Two populations of three, every genotype missing at `loci` loci of two alleles.
void flatChain(HandChain& s, ChainEngine engine) {
  s.engine = engine;
  for (int k = 0; k < 6; ++k) {
    const int i = s.addNonMigrant(k < 3 ? 1 : 2, 0, 1);
    for (int l = 1; l <= s.data->nLoci; ++l) s.markMissing(i, l);
  }
  s.ready();
}

// With the flat likelihood every proposal in range is accepted (two alleles:
// no Jacobian), and a tiny window keeps each in range: one iteration changes
// every locus once.
TEST(AlleleSweep, AnIterationProposesOnceAtEachLocus) {
  for (ChainEngine engine : kEngines) {
    SCOPED_TRACE(engineName(engine));
    HandChain s(2, {2, 2, 2, 2});
    flatChain(s, engine);
    s.windows.deltap = 1e-4;
    const double before[2][4] = {
        {s.chain->pmat[1][1][0], s.chain->pmat[1][2][0], s.chain->pmat[1][3][0], s.chain->pmat[1][4][0]},
        {s.chain->pmat[2][1][0], s.chain->pmat[2][2][0], s.chain->pmat[2][3][0], s.chain->pmat[2][4][0]}};
    SeededUniforms draws(5);
    ChainContext c = s.context(draws.uniforms);
    c.alleleSweep = true;
    runIteration(c);
    EXPECT_EQ(s.changes.nChangesP, 4);
    for (int l = 1; l <= 4; ++l) {
      const int changed = (s.chain->pmat[1][l][0] != before[0][l - 1]) + (s.chain->pmat[2][l][0] != before[1][l - 1]);
      EXPECT_EQ(changed, 1) << "locus " << l;
    }
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

// With nobody in the data the frequencies' target is the flat prior: at a
// locus of K alleles the Dirichlet(1, ..., 1), whose marginals have second
// moment 2 / (K (K + 1)). Sweeps alone over loci of 10, 2 and 4 alleles, in
// two populations, on both engines, return it at every locus.
TEST(AlleleSweep, UnderAFlatLikelihoodSweepsReturnTheDirichletPriorAtEveryLocus) {
  const std::vector<int> alleles = {10, 2, 4};
  for (ChainEngine engine : kEngines) {
    SCOPED_TRACE(engineName(engine));
    HandChain s(2, alleles);
    s.engine = engine;
    s.ready();
    SeededUniforms draws(41);
    std::vector<test::BatchMean> square(3, test::BatchMean(2000));
    constexpr int kSweeps = 400000;
    for (int k = 0; k < kSweeps; ++k) {
      ChainContext c = s.context(draws.uniforms);
      c.alleleSweep = true;
      for (int l = 1; l <= 3; ++l) alleleFrequencyMoveAt(c, l);
      for (int l = 1; l <= 3; ++l) {
        const int K = alleles[static_cast<std::size_t>(l - 1)];
        double sum = 0;
        for (int x = 1; x <= 2; ++x)
          for (int a = 0; a < K; ++a) sum += s.chain->pmat[x][l][a] * s.chain->pmat[x][l][a];
        square[static_cast<std::size_t>(l - 1)].add(sum / (2 * K));
      }
    }
    for (int l = 1; l <= 3; ++l) {
      const int K = alleles[static_cast<std::size_t>(l - 1)];
      const test::BatchMean& b = square[static_cast<std::size_t>(l - 1)];
      EXPECT_NEAR(b.mean(), 2.0 / (K * (K + 1)), 4 * b.error() + 1e-4)
          << "locus " << l << " (error " << b.error() << ")";
    }
    EXPECT_EQ(s.changes.nChangesP > 3 * kSweeps / 10, true);
  }
}

// The prior of a population's F and frequencies at three loci of two
// alleles: with q_l the smaller frequency at locus l (uniform on (0, 1/2)
// before the bound) and m the least of them, F is uniform on (-m / (1 - m),
// 1), an interval of length 1 / (1 - m), so the q_l have density in
// proportion to 1 / (1 - m), and P(F < 0 | q) = m. With Z = E 1/(1 - m) over
// independent uniform q: P(F < 0) = E(m / (1 - m)) / Z and E q_1 = E(q_1 /
// (1 - m)) / Z, formed here by the midpoint rule (m' the least of q_2, q_3,
// of density 4 (1 - 2 m') on (0, 1/2)).
struct ThreeLocusPrior {
  double negativeF = 0, smaller = 0;
  ThreeLocusPrior() {
    constexpr int n = 2000;
    constexpr double h = 0.5 / n;
    double z = 0, a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
      const double q = (i + 0.5) * h;
      for (int j = 0; j < n; ++j) {
        const double other = (j + 0.5) * h;
        const double w = 2 * 4 * (1 - 2 * other) * h * h;
        const double m = q < other ? q : other;
        z += w / (1 - m);
        a += w * m / (1 - m);
        b += w * q / (1 - m);
      }
    }
    negativeF = a / z;
    smaller = b / z;
  }
};

// The whole chain with the sweep and a joint move after every iteration,
// every genotype missing at three loci (the posterior is the prior; at a
// lower temperature it is not, the imputed genotypes' probabilities being
// heated too): m[1][1] is uniform on (2/3, 1), of mean 5/6; an individual is
// a non-migrant with probability 1/2, a migrant 1/6; F and the smaller
// frequencies as ThreeLocusPrior forms them.
TEST(AlleleSweep, UnderAFlatLikelihoodTheWholeChainReturnsThePrior) {
  const ThreeLocusPrior prior;
  for (ChainEngine engine : kEngines) {
    SCOPED_TRACE(engineName(engine));
    HandChain s(2, {2, 2, 2});
    flatChain(s, engine);
    JointMoveCounts counts;
    SeededUniforms draws(43);
    test::BatchMean stay(2000), nonMigrants(2000), migrants(2000), negativeF(2000);
    std::vector<test::BatchMean> smaller(3, test::BatchMean(2000));
    constexpr int kIterations = 400000;
    for (int k = 0; k < kIterations; ++k) {
      ChainContext c = s.context(draws.uniforms);
      c.alleleSweep = true;
      runIteration(c);
      jointMove(c, counts);
      s.windows = c.windows;
      stay.add(s.chain->migmat[1][1]);
      double t[3] = {};
      for (int i = 1; i <= 6; ++i) t[s.data->individuals[i].migrantTime] += 1.0 / 6;
      nonMigrants.add(t[0]);
      migrants.add(t[1]);
      for (int l = 1; l <= 3; ++l) {
        const double p = s.chain->pmat[1 + k % 2][l][0];
        smaller[static_cast<std::size_t>(l - 1)].add(p < 0.5 ? p : 1 - p);
      }
      negativeF.add(s.chain->Fvalue[2] < 0 ? 1 : 0);
    }
    ASSERT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
    EXPECT_GT(counts.accepted[0], counts.proposed[0] / 100) << "absorbs accepted";
    const auto expectNear = [](const test::BatchMean& b, double expected, const std::string& what) {
      EXPECT_NEAR(b.mean(), expected, 4 * b.error() + 1e-3) << what << " (error " << b.error() << ")";
    };
    expectNear(stay, 5.0 / 6, "m[1][1]");
    expectNear(nonMigrants, 0.5, "non-migrants");
    expectNear(migrants, 1.0 / 6, "migrants");
    for (int l = 0; l < 3; ++l)
      expectNear(smaller[static_cast<std::size_t>(l)], prior.smaller,
                 "smaller frequency, locus " + std::to_string(l + 1));
    expectNear(negativeF, prior.negativeF, "P(F < 0)");
  }
}

// A tiny data set of three loci, at beta 1 and 1/2: the chain with the sweep
// and a joint move after every iteration against the plain chain.
TEST(AlleleSweep, OnDataTheChainReturnsTheMarginalsOfThePlainChain) {
  for (double beta : {1.0, 0.5}) {
    SCOPED_TRACE("beta " + std::to_string(beta));
    const auto run = [beta](bool sweep, ChainEngine engine, std::vector<test::BatchMean>& out) {
      HandChain s(2, {3, 2, 4});
      s.engine = engine;
      s.beta = beta;
      s.addNonMigrant(1, 0, 0);
      s.addNonMigrant(1, 0, 1);
      s.addNonMigrant(1, 2, 0);
      s.add(1, 2, 2, 1, 2);
      s.addNonMigrant(2, 1, 1);
      s.addNonMigrant(2, 1, 1);
      s.add(2, 1, 1, 1, 0);
      s.addNonMigrant(2, 0, 1);
      s.ready();
      JointMoveCounts counts;
      SeededUniforms draws(sweep ? 47 : 53);
      constexpr int kIterations = 300000;
      for (int k = 0; k < kIterations; ++k) {
        ChainContext c = s.context(draws.uniforms);
        c.alleleSweep = sweep;
        runIteration(c);
        if (sweep) jointMove(c, counts);
        s.windows = c.windows;
        out[0].add(s.chain->migmat[2][1]);
        out[1].add(s.chain->Fvalue[1]);
        out[2].add(s.chain->pmat[1][1][0]);
        out[3].add(s.chain->pmat[2][2][1]);
        out[4].add(s.chain->pmat[1][3][2]);
        double stay = 0;
        for (int i = 1; i <= 4; ++i) stay += s.data->individuals[i].migrantTime == 0 ? 0.25 : 0;
        out[5].add(stay);
      }
      EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
      // A plain run of 300000 iterations makes 300000 allele-frequency
      // proposals; the sweep three times as many.
      EXPECT_GT(s.changes.nChangesP, sweep ? 300000 : 0);
    };
    const char* names[] = {"m[2][1]", "F[1]", "p[1][1][0]", "p[2][2][1]", "p[1][3][2]", "non-migrants of 1"};
    std::vector<test::BatchMean> plain(6, test::BatchMean(2000));
    run(false, ChainEngine::Tabulated, plain);
    for (ChainEngine engine : kEngines) {
      SCOPED_TRACE(engineName(engine));
      std::vector<test::BatchMean> swept(6, test::BatchMean(2000));
      run(true, engine, swept);
      for (std::size_t k = 0; k < 6; ++k) {
        const double error = std::hypot(plain[k].error(), swept[k].error());
        EXPECT_NEAR(swept[k].mean(), plain[k].mean(), 4 * error + 1e-3) << names[k] << " (error " << error << ")";
      }
    }
  }
}

}  // namespace
}  // namespace migrastat
