// The samples a run kept, as the trace the window's figures draw.
#include <gtest/gtest.h>

#include "results/stored_sample_trace.h"
#include "run/run_driver.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

// The same chain run for longer: its kept samples, unwound from the ring,
// must sit at the same iterations with the same values as the shorter run's.
TEST(StoredSampleTrace, UnwindsTheRingInTheOrderTheSamplesWereDrawn) {
  test::ScratchDir dir;
  const auto run = [&](const char* iterations, RunResults& results) {
    RunRequest request;
    request.genotypeFileName = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/end_to_end/reference/two-pops.txt";
    request.texts = {.seed = "4",
                     .iterations = iterations,
                     .samplingFrequency = "10",
                     .burnIn = "35",
                     .reportPath = dir.path("report.txt")};
    auto session = Session::create();
    RecordingHost host;
    ASSERT_EQ(runAnalysis(*session, host, request, &results), RunOutcome::Completed);
  };
  RunResults longer, shorter;
  run("25000", longer);   // samples at 40 .. 24990, the last 2000 kept: the ring wrapped
  run("15000", shorter);  // samples at 40 .. 14990, all kept
  const diagnose::Trace a = results::storedSampleTrace(longer, "a");
  const diagnose::Trace b = results::storedSampleTrace(shorter, "b");
  ASSERT_EQ(a.samples(), 2000u);
  ASSERT_EQ(b.samples(), 1496u);
  EXPECT_EQ(a.states.front(), 5000);
  EXPECT_EQ(a.states.back(), 24990);
  EXPECT_EQ(b.states.front(), 40);
  EXPECT_EQ(b.states.back(), 14990);
  EXPECT_EQ(a.columns, (std::vector<std::string>{"logL(M,t|m)", "logL(X|S;M,t,F,p)", "logL", "m[Pop1][Pop1]",
                                                 "m[Pop2][Pop1]", "m[Pop1][Pop2]", "m[Pop2][Pop2]"}));
  const std::size_t offset = (5000 - 40) / 10;
  for (std::size_t s = 0; s + offset < b.samples(); ++s) {
    ASSERT_EQ(a.states[s], b.states[s + offset]);
    for (std::size_t c = 0; c < a.columns.size(); ++c) ASSERT_EQ(a.values[c][s], b.values[c][s + offset]) << c;
  }
  for (std::size_t s = 0; s < b.samples(); ++s) EXPECT_EQ(b.values[2][s], b.values[0][s] + b.values[1][s]);
}

}  // namespace
}  // namespace migrastat
