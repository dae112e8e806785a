// The allele-frequency sweep (one proposal at each locus every iteration)
// keeps the target: it makes exactly one proposal per locus; under a flat
// likelihood (nobody in the data) its sweeps return the prior's closed form
// at every locus; on a tiny data set the whole chain with it, plain and
// heated, with joint moves, returns the marginals of the chain without it
// (itself checked exactly move by move). All on both engines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/test_chain.h"
#include "sampler/iteration_loop.h"
#include "sampler/joint_move.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

using test::HandChain;
using test::SeededUniforms;

const ChainEngine kEngines[] = {ChainEngine::Straightforward, ChainEngine::Tabulated};

// A mean and its standard error from batch means.
struct BatchMean {
  std::vector<double> batches;
  double sum = 0;
  int inBatch = 0, batchSize;
  explicit BatchMean(int size) : batchSize(size) {}
  void add(double x) {
    sum += x;
    if (++inBatch == batchSize) {
      batches.push_back(sum / batchSize);
      sum = 0;
      inBatch = 0;
    }
  }
  double mean() const {
    double m = 0;
    for (double b : batches) m += b;
    return m / static_cast<double>(batches.size());
  }
  double error() const {
    const double m = mean();
    double v = 0;
    for (double b : batches) v += (b - m) * (b - m);
    return std::sqrt(v / static_cast<double>(batches.size() - 1) / static_cast<double>(batches.size()));
  }
};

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
    const double before[2][4] = {{s.chain->pmat[1][1][0], s.chain->pmat[1][2][0], s.chain->pmat[1][3][0],
                                  s.chain->pmat[1][4][0]},
                                 {s.chain->pmat[2][1][0], s.chain->pmat[2][2][0], s.chain->pmat[2][3][0],
                                  s.chain->pmat[2][4][0]}};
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
    std::vector<BatchMean> square(3, BatchMean(2000));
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
      const BatchMean& b = square[static_cast<std::size_t>(l - 1)];
      EXPECT_NEAR(b.mean(), 2.0 / (K * (K + 1)), 4 * b.error() + 1e-4) << "locus " << l << " (error " << b.error() << ")";
    }
    EXPECT_EQ(s.changes.nChangesP > 3 * kSweeps / 10, true);
  }
}

// A tiny data set of three loci, at beta 1 and 1/2: the chain with the sweep
// and a joint move after every iteration against the plain chain.
TEST(AlleleSweep, OnDataTheChainReturnsTheMarginalsOfThePlainChain) {
  for (double beta : {1.0, 0.5}) {
    SCOPED_TRACE("beta " + std::to_string(beta));
    const auto run = [beta](bool sweep, ChainEngine engine, std::vector<BatchMean>& out) {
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
    std::vector<BatchMean> plain(6, BatchMean(2000));
    run(false, ChainEngine::Tabulated, plain);
    for (ChainEngine engine : kEngines) {
      SCOPED_TRACE(engineName(engine));
      std::vector<BatchMean> swept(6, BatchMean(2000));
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
