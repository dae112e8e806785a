// Long seeded runs that check, after every single move, what every move must
// leave behind, and that the iteration loop is exactly the five moves in
// order with the trace before them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "support/table_bytes.h"
#include "model/test_chain.h"
#include "support/recording_host.h"
#include "run/run_state.h"
#include "sampler/iteration_loop.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

// One seeded run. The seed here starts the chain's uniforms and is separate from the shape's own
// seed; both chains of the test start from it.
struct HarnessCase {
  const char* name;
  test::SyntheticShape shape;
  double deltap, deltam, deltaF;
  int iterations;
  std::int32_t seed;
};

// Each deltam is at most 1/3, so the bounds on the non-migration rate are checked in all the
// cases. The last has no missing genotypes, which covers the run without the missing genotype
// move.
const HarnessCase kCases[] = {
    {"three populations with missing data", {.nIndividuals = 60, .nPops = 3}, 0.15, 0.15, 0.15, 3000, 10},
    {"four populations, windows wide enough to reach every reflection",
     {.nIndividuals = 48, .nPops = 4, .allelesPerLocus = {3, 5, 1, 2}, .missingShare = 0.15, .seed = 7},
     1.5,
     0.33,
     2.0,
     3000,
     3},
    {"two populations without missing data",
     {.nIndividuals = 40, .nPops = 2, .allelesPerLocus = {2, 4, 7}, .missingShare = 0, .oneFullyMissing = false},
     0.2,
     0.1,
     0.2,
     3000,
     99},
};

// Ranges that the moves keep (with these data every population has a locus
// of two or more alleles, so the floor of F is at least -1).
::testing::AssertionResult valuesInRange(const GenotypeData& data, const ChainState& chain, double deltam) {
  const int P = data.nPops;
  for (int k = 1; k <= P; ++k) {
    // Written as a negated range so that a NaN, for which each comparison is false, fails too.
    if (!(chain.Fvalue[k] >= -1 && chain.Fvalue[k] <= 1))
      return ::testing::AssertionFailure() << "F of population " << k << " is " << chain.Fvalue[k];
    for (int l = 1; l <= data.nLoci; ++l) {
      const int K = data.nAlleles[l];
      double sum = 0;
      for (int a = 0; a < K; ++a) {
        if (!(chain.pmat[k][l][a] >= 0))
          return ::testing::AssertionFailure() << "frequency " << k << "," << l << "," << a << " below 0";
        sum += chain.pmat[k][l][a];
      }
      // A sole allele has no others to rescale when it moves, so its frequency need not stay at 1
      // and the sum is checked only from two alleles up.
      if (K > 1 && std::fabs(sum - 1) > 1e-9)
        return ::testing::AssertionFailure() << "frequencies of " << k << "," << l << " sum to " << sum;
    }
    double column = 0;
    for (int i = 1; i <= P; ++i) {
      column += chain.migmat[i][k];
      // With two populations the one other rate is held by the column sum and the upper bound on
      // the diagonal instead, which lets rounding take it a hair below 0.
      if (i != k && P > 2 && !(chain.migmat[i][k] >= 0))
        return ::testing::AssertionFailure() << "rate " << i << " into " << k << " below 0";
    }
    if (std::fabs(column - 1) > 1e-9) return ::testing::AssertionFailure() << "column " << k << " sums to " << column;
    // The bounds 2/3 and 1 are claimed only for windows up to 1/3; 1e-12 allows for rounding.
    if (deltam <= 1.0 / 3 && !(chain.migmat[k][k] >= 2.0 / 3 - 1e-12 && chain.migmat[k][k] <= 1 + 1e-12))
      return ::testing::AssertionFailure() << "non-migration rate of " << k << " is " << chain.migmat[k][k];
  }
  return ::testing::AssertionSuccess();
}

// A run's tables and the means to drive them.
struct Chain {
  std::unique_ptr<RunState> state = RunState::create();
  IterationSchedule schedule;
  ProposalWindows windows;

  // The data must be filled before initialiseChain, which also takes draws from the uniforms. Two
  // chains started from the same case and seed therefore begin alike, with the same number of
  // draws used.
  void start(const HarnessCase& c, UniformSource& uniforms) {
    test::fillSynthetic(state->data, c.shape);
    schedule = {c.iterations, 100, c.iterations};  // no samples: they write nothing the moves read
    windows = startingWindows(c.deltap, c.deltam, c.deltaF);
    Report closed;
    initialiseChain(state->data, state->chain, uniforms, closed);
    finishInitialisation(state->data, state->chain);
  }
  // The moves made through the context change this chain's own state, which the test reads after
  // each one, so the Chain must outlive it.
  ChainContext context(UniformSource& uniforms) {
    return ChainContext{state->data, state->chain, uniforms, windows, state->changes};
  }
};

class ChainInvariants : public ::testing::TestWithParam<HarnessCase> {};

// Runs one start twice, first calling the moves by hand with the checks after each, then through
// runIterations, and requires both to end with the same draws, trace, tables and counters.
TEST_P(ChainInvariants, HoldAfterEveryMoveAndTheLoopIsTheMovesInOrder) {
  const HarnessCase& hc = GetParam();
  using Move = void (*)(ChainContext&);
  // The order is part of what is tested: the moves share one stream of uniforms, so another order
  // would hand them different draws and the two runs would part.
  const struct {
    const char* name;
    Move move;
  } moves[] = {{"allele frequency", alleleFrequencyMove},
               {"inbreeding", inbreedingMove},
               {"missing genotype", missingGenotypeMove},
               {"ancestry", ancestryMove},
               {"migration rate", migrationRateMove}};

  // Move by move, checking everything in between.
  test::SeededUniforms seeded(hc.seed);
  test::CountingUniforms draws(seeded.uniforms);
  Chain manual;
  manual.start(hc, draws);
  const long initialDraws = draws.count;
  ASSERT_TRUE(test::chainIsConsistent(manual.state->data, manual.state->chain));
  test::TempReport manualTrace("manual");
  ChainContext c = manual.context(draws);
  const bool hasMissing = manual.state->data.nMissingGenotypes >= 1;
  ASSERT_EQ(hasMissing, hc.shape.missingShare > 0);
  for (int iteration = 0; iteration < hc.iterations; ++iteration) {
    // Written before the moves, so the line for an iteration shows the state that the previous one
    // left.
    writeTraceLineIfMoved(iteration, manual.state->chain, manualTrace.report);
    for (const auto& m : moves) {
      if (m.move == missingGenotypeMove && !hasMissing) continue;
      m.move(c);
      ASSERT_TRUE(test::chainIsConsistent(manual.state->data, manual.state->chain))
          << "after the " << m.name << " move of iteration " << iteration;
      ASSERT_TRUE(valuesInRange(manual.state->data, manual.state->chain, hc.deltam))
          << "after the " << m.name << " move of iteration " << iteration;
    }
    // Puts the migration window back to the case's value, so a change made to it within an
    // iteration does not carry into the next.
    c.windows.migWindow = hc.deltam;
  }
  const ChangeCounters& changes = manual.state->changes;
  // Without accepted changes of each kind the checks above would say little, as the tables would
  // hardly have moved.
  EXPECT_GT(changes.nChangesP, 0);
  EXPECT_GT(changes.nChangesF, 0);
  EXPECT_GT(changes.nChangesM, 0);

  // The loop on the same start: the same draws, state and trace.
  test::SeededUniforms seededAgain(hc.seed);
  test::CountingUniforms drawsAgain(seededAgain.uniforms);
  Chain looped;
  looped.start(hc, drawsAgain);
  test::TempReport loopTrace("loop");
  RecordingHost host;
  ChainContext lc = looped.context(drawsAgain);
  TallyRecorder samples(looped.state->tallies, loopTrace.report);
  runIterations(lc, looped.schedule, &loopTrace.report, samples, host);
  // The count shows an extra or missing draw even where the tables happen to agree.
  EXPECT_EQ(drawsAgain.count, draws.count);
  // The draws of the initialisation are taken off first; 3000 iterations must then use more than
  // 12000.
  EXPECT_GT(draws.count - initialDraws, 4L * hc.iterations);
  EXPECT_EQ(loopTrace.contents(), manualTrace.contents());
  const ChainState& a = manual.state->chain;
  const ChainState& b = looped.state->chain;
  // Exact equality is fair here, since both runs do the same arithmetic on the same draws.
  EXPECT_TRUE(sameTableBytes(a.pmat, b.pmat));
  EXPECT_TRUE(sameTableBytes(a.Fvalue, b.Fvalue));
  EXPECT_TRUE(sameTableBytes(a.migmat, b.migmat));
  EXPECT_EQ(settledLogLX(a), b.logLX);  // the loop settles it when it ends
  EXPECT_EQ(a.logLMt, b.logLMt);
  // Individuals are numbered from 1, so the count needs one more entry to reach the last.
  EXPECT_TRUE(sameIndividuals(manual.state->data.individuals, looped.state->data.individuals,
                              manual.state->data.nIndividuals + 1, manual.state->data.nLoci));
  EXPECT_EQ(looped.state->changes.nChangesP, changes.nChangesP);
  EXPECT_EQ(looped.state->changes.nChangesF, changes.nChangesF);
  EXPECT_EQ(looped.state->changes.nChangesM, changes.nChangesM);
}

INSTANTIATE_TEST_SUITE_P(SeededRuns, ChainInvariants, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HarnessCase>& info) {
                           // Test names may hold only letters, digits and underscores, so spaces
                           // and commas are dropped. Case names must still differ after that. The
                           // cast is needed because isalnum is undefined for negative values.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace migrastat
