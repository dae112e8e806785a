// Runs stopped at chosen iterations and resumed from their checkpoints, as
// many times as asked, against the same run without a stop: the reports and
// traces must be the same byte for byte, and the log lines after each resume
// point the lines of the uninterrupted run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;
using test::splitLines;

const char* const kRunning = "Program is running...";

// The file that holds what a stopped run has written of its report: the
// report's temporary file (".NAME.PID.N.tmp" beside it) when there is one,
// else the report itself.
std::string partialReport(const test::ScratchDir& dir, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("." + name + ".", 0) == 0 && file.size() > 4 && file.substr(file.size() - 4) == ".tmp")
      return entry.path().string();
  }
  return dir.path(name);
}

// The log lines after "Program is running...".
Lines afterStart(const std::string& out) {
  const Lines lines = splitLines(out);
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k] == kRunning) return Lines(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1, lines.end());
  ADD_FAILURE() << "no start line in:\n" << out;
  return {};
}

struct StopCase {
  const char* name;
  const char* fixture;  // in tests/end_to_end/reference
  Lines settings;
  std::vector<int> stops;  // --stop-after of the run, then of each resume
  bool traced = true;      // with --trace
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppedRun : public ::testing::TestWithParam<StopCase> {
 protected:
  test::ScratchDir dir;
  test::CliOutcome cli(const Lines& args) { return test::runCli(dir.root(), args); }
};

TEST_P(StoppedRun, ResumedRunsGiveTheReportAndLogLinesOfTheRunWithoutAStop) {
  const StopCase& c = GetParam();
  dir.write("genotypes.txt",
            test::ScratchDir::readFile(std::string(MIGRASTAT_SOURCE_DIR) + "/tests/end_to_end/reference/" + c.fixture));
  // Both runs write report.txt (the trace names its report); the
  // uninterrupted one's files are moved aside.
  Lines whole = {"run", "genotypes.txt", "--output", "report.txt"};
  if (c.traced) whole.insert(whole.end(), {"--trace", "run.trace"});
  whole.insert(whole.end(), c.settings.begin(), c.settings.end());
  const test::CliOutcome uninterrupted = cli(whole);
  ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.err;
  std::filesystem::rename(dir.path("report.txt"), dir.path("whole.txt"));
  if (c.traced) std::filesystem::rename(dir.path("run.trace"), dir.path("whole.trace"));

  Lines first = whole;
  first.insert(first.begin() + 4, {"--checkpoint", "run.ckpt"});
  Lines logAfterStart;
  for (std::size_t k = 0; k <= c.stops.size(); ++k) {
    Lines args = k == 0 ? first : Lines{"resume", "run.ckpt"};
    const bool stops = k < c.stops.size();
    if (stops) args.insert(args.end(), {"--stop-after", std::to_string(c.stops[k])});
    const test::CliOutcome o = cli(args);
    ASSERT_EQ(o.status, stops ? 4 : 0) << "part " << k << ": " << o.err;
    if (stops) {
      EXPECT_NE(o.err.find("Run is stopped after " + std::to_string(c.stops[k]) + " of "), std::string::npos) << o.err;
      EXPECT_NE(o.err.find("migrastat-cli resume run.ckpt"), std::string::npos) << o.err;
    }
    const Lines tail = afterStart(o.out);
    logAfterStart.insert(logAfterStart.end(), tail.begin(), tail.end());
  }
  EXPECT_TRUE(dir.read("report.txt") == dir.read("whole.txt")) << "the reports differ";
  if (c.traced) {
    EXPECT_TRUE(dir.read("run.trace") == dir.read("whole.trace")) << "the traces differ";
  }
  EXPECT_EQ(logAfterStart, afterStart(uninterrupted.out));
  EXPECT_FALSE(dir.exists("run.ckpt")) << "a completed run leaves no checkpoint";
}

const Lines kMissingData = {"--seed", "7", "--iterations", "600", "--burn-in", "200", "--sampling-frequency", "40",
                            "--switches", "111111111111"};

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedRun,
    ::testing::Values(
        // Before the first iteration, in the burn-in, between two samples,
        // just before and just after a sample, after the last iteration.
        StopCase{"MissingDataEverySwitch", "three-pops-missing.txt", kMissingData, {0, 150, 250, 280, 281, 600}},
        StopCase{"MissingDataAsFirstPublishedWideWindows",
                 "three-pops-missing.txt",
                 {"--seed", "3", "--iterations", "500", "--burn-in", "100", "--sampling-frequency", "20",
                  "--delta-p", "1.5", "--delta-m", "0.33", "--delta-f", "2", "--switches", "111111111111",
                  "--uncorrected-moves"},
                 {201, 499},
                 false},
        StopCase{"NoMissingDataEverySwitch",
                 "two-pops.txt",
                 {"--iterations", "500", "--burn-in", "99", "--sampling-frequency", "10", "--switches",
                  "111111111111"},
                 {50, 100, 101, 500}},
        StopCase{"FivePopulationsWithTheTrace",
                 "five-pops.txt",
                 {"--seed", "12345", "--iterations", "400", "--burn-in", "50", "--sampling-frequency", "25",
                  "--delta-p", "0.3", "--delta-m", "0.1", "--delta-f", "0.2", "--switches", "111111111111"},
                 {75, 333}},
        // Heated chains: their states, generators and swap counts go through
        // the checkpoint; stops between two swaps, at one (a multiple of 7)
        // and just after a sample taken after a swap (279 = 40 * 7 - 1 is
        // no sample, 280 is).
        StopCase{"HeatedChainsEverySwitch",
                 "three-pops-missing.txt",
                 {"--seed", "7", "--iterations", "600", "--burn-in", "200", "--sampling-frequency", "40", "--switches",
                  "111111111111", "--heated", "3", "--swap-interval", "7"},
                 {0, 150, 280, 281, 600}},
        // More samples than the ring store holds, wrapping before and after a stop.
        StopCase{"RingStoreWrapsAcrossTheStops",
                 "two-pops.txt",
                 {"--iterations", "2600", "--burn-in", "0", "--sampling-frequency", "1", "--switches",
                  "111111111111"},
                 {1000, 2300}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

class Checkpoint : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  void SetUp() override {
    dir.write("genotypes.txt", test::ScratchDir::readFile(std::string(MIGRASTAT_SOURCE_DIR) +
                                                          "/tests/end_to_end/reference/three-pops-missing.txt"));
  }
  test::CliOutcome cli(const Lines& args) { return test::runCli(dir.root(), args); }
  test::CliOutcome run(const std::string& report, Lines more) {
    Lines args = {"run", "genotypes.txt", "--output", report};
    args.insert(args.end(), kMissingData.begin(), kMissingData.end());
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }
};

TEST_F(Checkpoint, WrittenBeforeEveryIterationItLeavesTheChainAndTheTraceAsTheyWere) {
  ASSERT_EQ(run("report.txt", {"--trace", "run.trace"}).status, 0);
  const std::string wholeReport = dir.read("report.txt");
  const std::string wholeTrace = dir.read("run.trace");
  const test::CliOutcome o =
      run("report.txt", {"--trace", "run.trace", "--checkpoint", "run.ckpt", "--checkpoint-every", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(dir.read("report.txt") == wholeReport);
  EXPECT_TRUE(dir.read("run.trace") == wholeTrace);
  EXPECT_FALSE(dir.exists("run.ckpt"));
}

TEST_F(Checkpoint, WrittenAtEverySwapItLeavesTheHeatedChainsAsTheyWere) {
  ASSERT_EQ(run("report.txt", {"--heated", "3", "--swap-interval", "5"}).status, 0);
  const std::string wholeReport = dir.read("report.txt");
  const test::CliOutcome o =
      run("report.txt", {"--heated", "3", "--swap-interval", "5", "--checkpoint", "run.ckpt", "--checkpoint-every", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(dir.read("report.txt") == wholeReport);
  EXPECT_NE(o.out.find("Swaps of the heated chains accepted: 1 and "), std::string::npos) << o.out;
}

TEST_F(Checkpoint, ResumesARunKilledAfterItsLastCheckpoint) {
  ASSERT_EQ(run("report.txt", {"--trace", "run.trace"}).status, 0);
  const std::string wholeReport = dir.read("report.txt");
  const std::string wholeTrace = dir.read("run.trace");
  std::filesystem::remove(dir.path("report.txt"));
  ASSERT_EQ(run("report.txt", {"--trace", "run.trace", "--checkpoint", "run.ckpt", "--stop-after", "250"}).status, 4);
  // What a run writes after its last checkpoint, up to the moment it is
  // killed, is cut off again, of the report and of the trace.
  const std::string partial = partialReport(dir, "report.txt");
  ASSERT_FALSE(test::ScratchDir::readFile(partial).empty());
  ASSERT_FALSE(dir.read("run.trace").empty());
  std::ofstream(partial, std::ios::binary | std::ios::app) << "12345\t\t-1 half a trace li";
  std::ofstream(dir.path("run.trace"), std::ios::binary | std::ios::app) << "280\t-1.5\t-2";
  const test::CliOutcome o = cli({"resume", "run.ckpt"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(dir.read("report.txt") == wholeReport);
  EXPECT_TRUE(dir.read("run.trace") == wholeTrace);
}

TEST_F(Checkpoint, ThatCannotBeWrittenEndsTheRunBeforeTheReportIsTouched) {
  dir.write("report.txt", "previous report\n");
  const test::CliOutcome o = run("report.txt", {"--checkpoint", "no-such-folder/run.ckpt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Can't write the checkpoint no-such-folder/run.ckpt: No such file or directory"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(dir.read("report.txt"), "previous report\n");
}

TEST_F(Checkpoint, KeepsOnlyATraceThatIsARegularFile) {
  dir.write("report.txt", "previous report\n");
  const test::CliOutcome o = run("report.txt", {"--checkpoint", "run.ckpt", "--trace", "/dev/null"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("A run with a checkpoint needs a trace that is a regular file, not /dev/null."),
            std::string::npos)
      << o.err;
  EXPECT_EQ(dir.read("report.txt"), "previous report\n");
  EXPECT_FALSE(dir.exists("run.ckpt"));
}

TEST_F(Checkpoint, MustNotBeTheGenotypeFileOrTheReport) {
  for (const char* name : {"genotypes.txt", "report.txt"}) {
    const test::CliOutcome o = run("report.txt", {"--checkpoint", name});
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_NE(o.err.find("The checkpoint must not be the genotype file or the report."), std::string::npos) << o.err;
  }
}

TEST_F(Checkpoint, OptionsItCannotGoWithAreUsageErrors) {
  const std::vector<std::pair<Lines, std::string>> cases = {
      {{"--stop-after", "10"}, "--stop-after requires --checkpoint"},
      {{"--checkpoint-every", "5"}, "--checkpoint-every requires --checkpoint"},
      {{"--checkpoint", "run.ckpt", "--trace", "run.ckpt"}, "The trace file must not be the checkpoint."},
      {{"--checkpoint", "run.ckpt", "--chains", "2"}, "excludes"},
      {{"--checkpoint", "run.ckpt", "--results", "run.json"}, "excludes"},
      {{"--checkpoint", "run.ckpt", "--checkpoint-every", "-1"}, "--checkpoint-every"},
  };
  for (const auto& [more, message] : cases) {
    const test::CliOutcome o = run("report.txt", more);
    EXPECT_EQ(o.status, 2) << more[0] << " " << more[1];
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
  EXPECT_FALSE(dir.exists("report.txt"));
}

TEST_F(Checkpoint, RunHelpShowsNoExclusionBetweenItAndTheTrace) {
  // Scripts tell from the help whether this program takes --trace with --checkpoint.
  const test::CliOutcome o = cli({"run", "--help"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::regex excludes("^ *--trace .*Excludes:.*--checkpoint");
  for (const std::string& line : splitLines(o.out)) EXPECT_FALSE(std::regex_search(line, excludes)) << line;
  EXPECT_NE(o.out.find("--trace TEXT"), std::string::npos) << o.out;
}

TEST_F(Checkpoint, NeedsAGenotypeFileInTheProgramsOwnFormat) {
  // An imported file runs as a converted copy that goes with the process.
  dir.write("genotypes.gen",
            test::ScratchDir::readFile(std::string(MIGRASTAT_SOURCE_DIR) + "/tests/formats/files/dataset.gen"));
  const test::CliOutcome o =
      cli({"run", "genotypes.gen", "--output", "report.txt", "--checkpoint", "run.ckpt", "--iterations", "10"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("a run with --checkpoint needs a file in the program's own format"), std::string::npos)
      << o.err;
  EXPECT_FALSE(dir.exists("report.txt"));
  EXPECT_FALSE(dir.exists("run.ckpt"));
}

}  // namespace
}  // namespace migrastat
