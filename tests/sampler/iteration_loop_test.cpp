/*
 * Checks when the loop writes trace lines, reports progress and takes samples. The first test
 * calls writeTraceLineIfMoved directly on a bare chain state; the others run runIterations through
 * Looping, which initialises a chain on synthetic data and then counts uniforms, host calls and
 * tallies. Construction already consumes draws and sets the starting likelihoods, so tests that
 * compare against the starting point read it between construction and run().
 */
#include "sampler/iteration_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/test_chain.h"
#include "support/recording_host.h"
#include "run/run_state.h"

namespace migrastat {
namespace {

// Moves are measured from the last written values, here -100 and -200. A change of 15 in logLMt or
// 30 in logLX, in either direction and with the limit included, is enough by itself; iteration 0
// is written with no change at all.
TEST(TraceLine, WrittenAtIterationZeroAndWhenALikelihoodMovesFarEnoughEitherWay) {
  struct Case {
    int iteration;
    double dLMt, dLX;
    bool written;
  };
  const Case cases[] = {
      {0, 0, 0, true},   {5, 14.9, 29.9, false}, {5, -14.9, -29.9, false}, {5, 15, 0, true},
      {5, -15, 0, true}, {5, 0, 30, true},       {5, 0, -30, true},        {7, 20, -40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.iteration << " " << c.dLMt << " " << c.dLX);
    auto chain = std::make_unique<ChainState>();
    chain->lastTraceLogLMt = -100;
    chain->lastTraceLogLX = -200;
    chain->logLMt = -100 + c.dLMt;
    chain->logLX = -200 + c.dLX;
    test::TempReport out;
    writeTraceLineIfMoved(c.iteration, *chain, out.report);
    if (c.written) {
      char expected[128];
      // For the case {5, 15, 0} this gives 5, two tabs, then -85, -200 and their sum -285,
      // separated by single tabs.
      std::snprintf(expected, sizeof expected, "%d\t\t%g\t%g\t%g\n", c.iteration, chain->logLMt, chain->logLX,
                    chain->logLMt + chain->logLX);
      EXPECT_EQ(out.contents(), expected);
      EXPECT_EQ(chain->lastTraceLogLMt, chain->logLMt);
      EXPECT_EQ(chain->lastTraceLogLX, chain->logLX);
    } else {
      EXPECT_EQ(out.contents(), "");
      // The reference values must stay put when nothing is written, so that small drifts add up:
      // 10 and then another 5 in logLMt would reach the limit.
      EXPECT_EQ(chain->lastTraceLogLMt, -100);
      EXPECT_EQ(chain->lastTraceLogLX, -200);
    }
  }
}

// A started chain on synthetic data, ready for the loop.
struct Looping {
  std::unique_ptr<RunState> state = RunState::create();
  IterationSchedule schedule;
  ProposalWindows windows = startingWindows(0.15, 0.15, 0.15);
  bool trace;
  test::SeededUniforms seeded{5};
  // Wraps seeded, so it must be declared after it: members are initialised in declaration order.
  test::CountingUniforms draws{seeded.uniforms};
  RecordingHost host;

  Looping(int iterations, int samplingFrequency, int burnIn, bool trace, bool missing = true) {
    test::fillSynthetic(
        state->data, {.nIndividuals = 30, .nPops = 3, .missingShare = missing ? 0.1 : 0.0, .oneFullyMissing = missing});
    schedule = {iterations, samplingFrequency, burnIn};
    this->trace = trace;
    // Initialisation gets a report of its own, so nothing it writes can end up in the file a test
    // later compares.
    Report closed;
    initialiseChain(state->data, state->chain, draws, closed);
    finishInitialisation(state->data, state->chain);
    resetTallies(state->tallies);
    host.resetProgress(iterations, 1);
  }
  void run(Report& report) {
    ChainContext c{state->data, state->chain, draws, windows, state->changes};
    TallyRecorder samples(state->tallies, report);
    // A null pointer switches the trace off; the sample recorder receives the report either way.
    runIterations(c, schedule, trace ? &report : nullptr, samples, host);
  }
};

std::vector<std::string> progressLines(std::initializer_list<int> iterations) {
  std::vector<std::string> lines;
  for (int i : iterations) lines.push_back("Number of iterations is: " + std::to_string(i));
  return lines;
}

TEST(IterationLoop, ZeroIterationsDoNothing) {
  // Tracing is on, so the empty file at the end shows that even the line for iteration 0 needs an
  // iteration to run.
  Looping s(0, 10, 0, true);
  const long before = s.draws.count;
  test::TempReport out;
  s.run(out.report);
  EXPECT_EQ(s.draws.count, before);
  EXPECT_TRUE(s.host.logLines.empty());
  EXPECT_EQ(s.host.pumps, 0);
  EXPECT_EQ(s.host.progressPosition, 0);
  EXPECT_EQ(s.state->tallies.sampleCount, 0);
  EXPECT_EQ(s.state->changes.nChangesP + s.state->changes.nChangesF + s.state->changes.nChangesM, 0);
  EXPECT_EQ(out.contents(), "");
}

TEST(IterationLoop, ProgressLinesPumpsAndSamplesFollowTheSamplingFrequency) {
  // Iterations run from 0 to 9 and the multiples of 3 each give a progress line and a pump. Of
  // these, 0 and 3 do not exceed the burn-in of 4 and are not sampled, while the progress position
  // advances for all ten iterations.
  Looping s(10, 3, 4, false);
  test::TempReport out;
  s.run(out.report);
  EXPECT_EQ(s.host.logLines, progressLines({0, 3, 6, 9}));
  EXPECT_EQ(s.host.pumps, 4);
  EXPECT_EQ(s.host.progressPosition, 10);
  EXPECT_EQ(s.state->tallies.sampleCount, 2);  // iterations 6 and 9
  EXPECT_EQ(out.contents(), "");               // no trace without its switch
}

TEST(IterationLoop, EveryIterationAfterTheBurnInIsSampledAtFrequencyOne) {
  // Samples come from iterations 3 and 4; iteration 2 equals the burn-in and is still left out.
  Looping s(5, 1, 2, false);
  test::TempReport out;
  s.run(out.report);
  EXPECT_EQ(s.host.logLines, progressLines({0, 1, 2, 3, 4}));
  EXPECT_EQ(s.host.pumps, 5);
  EXPECT_EQ(s.state->tallies.sampleCount, 2);
}

TEST(IterationLoop, NoSampleWhenTheBurnInReachesTheLastIteration) {
  // The last iteration is number 9, which is not greater than the burn-in of 9.
  Looping s(10, 1, 9, false);
  test::TempReport out;
  s.run(out.report);
  EXPECT_EQ(s.state->tallies.sampleCount, 0);
}

TEST(IterationLoop, TraceStartsWithTheInitialLikelihoods) {
  Looping s(3, 100, 100, true);
  // Copied before the run, because the loop updates the likelihoods in place.
  const double logLMt = s.state->chain.logLMt, logLX = s.state->chain.logLX;
  test::TempReport out;
  s.run(out.report);
  char first[128];
  std::snprintf(first, sizeof first, "0\t\t%g\t%g\t%g\n", logLMt, logLX, logLMt + logLX);
  // Only the first line is fixed in advance; whether more follow depends on how far the
  // likelihoods move. Its match with the starting values shows it is written before the moves of
  // iteration 0 change them.
  EXPECT_EQ(out.contents().substr(0, std::string(first).size()), first);
}

}  // namespace
}  // namespace migrastat
