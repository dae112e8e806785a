// Traces as the plot command reads them: the files the run's chains write.
#include <gtest/gtest.h>

#include <cmath>

#include "results/trace_table.h"
#include "run/run_driver.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

// The input mixes \r\n and \n endings, an empty line before the data and a comment between two
// rows, so the checks show that none of these becomes a sample or leaves a stray \r in the last
// column's name or value.
TEST(TraceTable, ReadsCommentsHeaderAndRowsWithWindowsLineEnds) {
  test::ScratchDir dir;
  const std::string path = dir.write("chain1.log",
                                     "# chain 1, seed 10\r\n"
                                     "state\tlogL\tm[A][B]\r\n"
                                     "\r\n"
                                     "1000\t-12.5\t0.25\r\n"
                                     "# a note between rows\n"
                                     "2000\t-1e3\tNaN\n");
  const results::TraceOrError read = results::readTraceTable(path);
  ASSERT_EQ(read.error, "");
  const results::TraceTable& t = read.trace;
  // Only the comment above the header is expected here: its text follows the # with the leading
  // space kept, and the note between the rows is skipped.
  EXPECT_EQ(t.comments, std::vector<std::string>{" chain 1, seed 10"});
  EXPECT_EQ(t.stateName, "state");
  EXPECT_EQ(t.columns, (std::vector<std::string>{"logL", "m[A][B]"}));
  EXPECT_EQ(t.states, (std::vector<std::int64_t>{1000, 2000}));
  EXPECT_EQ(t.values[0], (std::vector<double>{-12.5, -1000}));
  EXPECT_EQ(t.values[1][0], 0.25);
  // NaN never compares equal, not even to itself, so this cell needs isnan and can't be part of a
  // vector comparison like the one for logL.
  EXPECT_TRUE(std::isnan(t.values[1][1]));
}

TEST(TraceTable, NamesTheFileAndLineOfWhatIsWrong) {
  test::ScratchDir dir;
  const struct {
    const char* text;
    // What follows the path in the message: it starts with a line number when one line is at
    // fault, and with just a colon and a space when the file as a whole lacks something.
    std::string error;
  } cases[] = {
      {"state\tlogL\n1\t2\t3\n", ":2: 3 fields where the header has 2"},
      {"state\tlogL\n1\tabc\n", ":2: 'abc' in column 'logL' is not a number"},
      {"state\tlogL\n1.5\t2\n", ":2: state '1.5' is not a whole number"},
      {"state\n", ":1: the header names no column after the state column"},
      {"# only a comment\n", ": no header line"},
      {"state\tlogL\n", ": no samples after the header"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write("t.log", c.text);
    // Each case overwrites the same t.log, so the path in front of the message stays the same and
    // only the suffix differs.
    EXPECT_EQ(results::readTraceTable(path).error, path + c.error) << c.text;
  }
  EXPECT_EQ(results::readTraceTable(dir.path("none.log")).error, dir.path("none.log") + ": cannot open the trace");
}

// The same chain run for longer: its kept samples, unwound from the ring,
// must sit at the same iterations with the same values as the shorter run's.
TEST(StoredSampleTrace, UnwindsTheRingInTheOrderTheSamplesWereDrawn) {
  test::ScratchDir dir;
  const auto run = [&](const char* iterations, RunResults& results) {
    RunRequest request;
    request.genotypeFileName = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/end_to_end/reference/two-pops.txt";
    // Both runs share the seed, the sampling step and the burn-in, so the longer chain passes
    // through the shorter one's states first and the two can be compared value by value.
    request.texts = {.seed = "4", .iterations = iterations, .samplingFrequency = "10", .burnIn = "35",
                     .reportPath = dir.path("report.txt")};
    auto session = Session::create();
    RecordingHost host;
    // ASSERT_EQ returns from the lambda alone, which must therefore return void; the test body
    // carries on after a failed run.
    ASSERT_EQ(runAnalysis(*session, host, request, &results), RunOutcome::Completed);
  };
  RunResults longer, shorter;
  run("25000", longer);  // samples at 40 .. 24990, the last 2000 kept: the ring wrapped
  run("15000", shorter);  // samples at 40 .. 14990, all kept
  const results::TraceTable a = results::storedSampleTrace(longer, "a");
  const results::TraceTable b = results::storedSampleTrace(shorter, "b");
  ASSERT_EQ(a.samples(), 2000u);
  ASSERT_EQ(b.samples(), 1496u);
  EXPECT_EQ(a.states.front(), 5000);
  EXPECT_EQ(a.states.back(), 24990);
  EXPECT_EQ(b.states.front(), 40);
  EXPECT_EQ(b.states.back(), 14990);
  EXPECT_EQ(a.columns, (std::vector<std::string>{"logL(M,t|m)", "logL(X|S;M,t,F,p)", "logL", "m[Pop1][Pop1]", "m[Pop1][Pop2]",
                                                 "m[Pop2][Pop1]", "m[Pop2][Pop2]"}));
  // Gives 496, the number of early samples the ring dropped: 2496 were drawn from 40 to 24990 and
  // 2000 kept. Sample 0 of the longer run thus pairs with sample 496 of the shorter one, and the
  // loop compares the 1000 samples from 5000 to 14990.
  const std::size_t offset = (5000 - 40) / 10;
  for (std::size_t s = 0; s + offset < b.samples(); ++s) {
    ASSERT_EQ(a.states[s], b.states[s + offset]);
    for (std::size_t c = 0; c < a.columns.size(); ++c) ASSERT_EQ(a.values[c][s], b.values[c][s + offset]) << c;
  }
  // Column 2 must be the exact sum of columns 0 and 1, with no rounding tolerance.
  for (std::size_t s = 0; s < b.samples(); ++s)
    EXPECT_EQ(b.values[2][s], b.values[0][s] + b.values[1][s]);
}

}  // namespace
}  // namespace migrastat
