// Traces as the plot command reads them: the files the run's chains write.
#include <gtest/gtest.h>

#include <cmath>

#include "results/trace_table.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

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
  EXPECT_EQ(t.comments, std::vector<std::string>{" chain 1, seed 10"});
  EXPECT_EQ(t.stateName, "state");
  EXPECT_EQ(t.columns, (std::vector<std::string>{"logL", "m[A][B]"}));
  EXPECT_EQ(t.states, (std::vector<std::int64_t>{1000, 2000}));
  EXPECT_EQ(t.values[0], (std::vector<double>{-12.5, -1000}));
  EXPECT_EQ(t.values[1][0], 0.25);
  EXPECT_TRUE(std::isnan(t.values[1][1]));
}

TEST(TraceTable, NamesTheFileAndLineOfWhatIsWrong) {
  test::ScratchDir dir;
  const struct {
    const char* text;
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
    EXPECT_EQ(results::readTraceTable(path).error, path + c.error) << c.text;
  }
  EXPECT_EQ(results::readTraceTable(dir.path("none.log")).error, dir.path("none.log") + ": cannot open the trace");
}

}  // namespace
}  // namespace migrastat
