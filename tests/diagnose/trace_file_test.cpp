// Reading trace files: what a viewer-style log may hold, and a message naming
// file, line and fault for every malformed one.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "diagnose/trace_file.h"

namespace migrastat::diagnose {
namespace {

TraceOrError read(const std::string& text) {
  std::istringstream in(text);
  return readTrace(in, "t.log");
}

TEST(TraceFile, ReadsCommentsHeaderAndEverySpellingOfANumber) {
  // The text mixes both line ends, has blank lines before and between the samples, and puts a
  // comment among them; none of this may disturb the four samples.
  const TraceOrError r = read(
      "# migrastat-cli 1.2\r\n#seed 10\n\nstate\tlogL\tm[A][B]\r\n"
      "0\t-12.5\t1e-3\n2000\tNaN\tInfinity\n\n4000\t-Infinity\t+2\n# late note\n6000\tinf\t7\n");
  ASSERT_EQ(r.error, "");
  const Trace& t = r.trace;
  // Only the '#' is taken off, so the blank after it stays part of the comment. The late note,
  // which comes after the header, is not kept.
  EXPECT_EQ(t.comments, (std::vector<std::string>{" migrastat-cli 1.2", "seed 10"}));
  EXPECT_EQ(t.stateName, "state");
  EXPECT_EQ(t.columns, (std::vector<std::string>{"logL", "m[A][B]"}));
  EXPECT_EQ(t.states, (std::vector<std::int64_t>{0, 2000, 4000, 6000}));
  // Values are indexed by column first and sample second, and the state column is not counted:
  // values[0] is logL.
  EXPECT_EQ(t.values[0][0], -12.5);
  // NaN equals nothing, itself included, so this column is checked value by value where the next
  // one can be compared as a whole vector.
  EXPECT_TRUE(std::isnan(t.values[0][1]));
  EXPECT_EQ(t.values[0][2], -INFINITY);
  EXPECT_EQ(t.values[0][3], INFINITY);
  EXPECT_EQ(t.values[1], (std::vector<double>{1e-3, INFINITY, 2.0, 7.0}));
}

TEST(TraceFile, EveryMalformedFileIsRefusedWithFileLineAndFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "t.log: the file is empty: it holds no trace"},
      {"# only a comment\n", "t.log: no header line"},
      {"state\ta\n", "t.log: no samples after the header"},
      {"state\n1\n", "t.log:1: the header names no column after the state column"},
      {"state\ta\t\n", "t.log:1: column 3 of the header has no name"},
      {"state\ta\ta\n", "t.log:1: column 'a' appears twice in the header"},
      {"state\ta\tb\n1\t2.0\n", "t.log:2: 2 fields where the header has 3"},
      {"state\ta\n1\t2.0\t\n", "t.log:2: 3 fields where the header has 2"},
      {"state\ta\n1 \t2.0\n", "t.log:2: state '1 ' is not a whole number"},
      {"state\ta\n1.5\t2.0\n", "t.log:2: state '1.5' is not a whole number"},
      {"#c\nstate\ta\n10\t1.0\n10\t2.0\n", "t.log:4: state 10 does not come after state 10"},
      {"state\ta\n1\tabc\n", "t.log:2: 'abc' in column 'a' is not a number"},
      {"state\ta\n1\t\n", "t.log:2: '' in column 'a' is not a number"},
      {"state\ta\n1\t1.0x\n", "t.log:2: '1.0x' in column 'a' is not a number"},
      {"state\ta\n1\t+-1\n", "t.log:2: '+-1' in column 'a' is not a number"},
      {"state\ta\n1\t1e999\n", "t.log:2: '1e999' in column 'a' is not a number"},
      {"state a\n1 2\n", "t.log:1: the header names no column after the state column"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(read(text).error, message) << text;
}

// A run still writing its trace has not ended the last line: that sample is
// left out, with a note, whatever the part written looks like.
TEST(TraceFile, ALastLineWithoutItsEndIsLeftOutWithANote) {
  // "3\t0.25" would parse as a full sample, but it may be the start of 0.257, so only the line end
  // proves a line complete. A lone "\r" does not count as one, and the bare "3" must not raise the
  // field count error.
  for (const char* last : {"3\t0.", "3\t0.25", "3", "3\t0.25\r"}) {
    SCOPED_TRACE(last);
    const TraceOrError growing = read(std::string("state\ta\n1\t1.0\n2\t2.0\n") + last);
    ASSERT_EQ(growing.error, "");
    EXPECT_EQ(growing.trace.states, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(
        growing.trace.notes,
        std::vector<std::string>{"t.log:4: the last line is incomplete (the trace is still being written?): left out"});
  }
  const TraceOrError whole = read("state\ta\n1\t1.0\n2\t2.0\n");
  EXPECT_EQ(whole.trace.states.size(), 2u);
  EXPECT_TRUE(whole.trace.notes.empty());
  // Leaving out the only sample leaves none, which is an error and not an empty trace with a note.
  EXPECT_EQ(read("state\ta\n1\t1.0").error, "t.log: no samples after the header");
}

TEST(TraceFile, AMissingFileIsNamed) {
  // The ending is the system's own wording for a missing file, compared exactly.
  EXPECT_EQ(readTraceFile("/nonexistent/x.log").error, "cannot open /nonexistent/x.log: No such file or directory");
}

}  // namespace
}  // namespace migrastat::diagnose
