// Runs stopped at chosen iterations and resumed from their checkpoints, as
// many times as asked, against the same run without a stop: the reports and
// traces must be the same byte for byte, and the log lines after each resume
// point the lines of the uninterrupted run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "checkpoint/run_checkpoint.h"
#include "support/cli_child.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;
using test::splitLines;

const char* const kRunning = "Program is running...";

// The file that holds what a stopped run has written of its report or trace:
// the temporary file (".NAME.XXXXXXXXXXXX.tmp" beside it) when there is one,
// else the file itself.
std::string partialFile(const test::ScratchDir& dir, const std::string& name) {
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
  for (const char* table : {"migration", "assignments"})
    std::filesystem::rename(dir.path(std::string("report.") + table + ".tsv"),
                            dir.path(std::string("whole.") + table + ".tsv"));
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
    const Lines tail = afterStart(test::logLines(o.out));
    logAfterStart.insert(logAfterStart.end(), tail.begin(), tail.end());
    // The last resume ends as the run would have: with its answer and tables.
    if (!stops) {
      const std::string answer = test::answerBlock(o.out), expected = test::answerBlock(uninterrupted.out);
      ASSERT_NE(answer.find("Migration rates"), std::string::npos) << o.out;
      EXPECT_EQ(answer.substr(answer.find("Migration rates")), expected.substr(expected.find("Migration rates")));
    }
  }
  EXPECT_TRUE(dir.read("report.migration.tsv") == dir.read("whole.migration.tsv")) << "the tables differ";
  EXPECT_TRUE(dir.read("report.assignments.tsv") == dir.read("whole.assignments.tsv")) << "the tables differ";
  EXPECT_TRUE(dir.read("report.txt") == dir.read("whole.txt")) << "the reports differ";
  if (c.traced) {
    EXPECT_TRUE(dir.read("run.trace") == dir.read("whole.trace")) << "the traces differ";
  }
  EXPECT_EQ(logAfterStart, afterStart(test::logLines(uninterrupted.out)));
  EXPECT_FALSE(dir.exists("run.ckpt")) << "a completed run leaves no checkpoint";
}

const Lines kMissingData = {"--seed", "7",          "--iterations", "600", "--burn-in", "200", "--sampling-frequency",
                            "40",     "--switches", "111111111111"};

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedRun,
    ::testing::Values(
        // Before the first iteration, in the burn-in, between two samples,
        // just before and just after a sample, after the last iteration.
        StopCase{"MissingDataEverySwitch", "three-pops-missing.txt", kMissingData, {0, 150, 250, 280, 281, 600}},
        StopCase{"MissingDataAsFirstPublishedWideWindows",
                 "three-pops-missing.txt",
                 {"--seed", "3", "--iterations", "500", "--burn-in", "100", "--sampling-frequency", "20", "--delta-p",
                  "1.5", "--delta-m", "0.33", "--delta-f", "2", "--switches", "111111111111", "--uncorrected-moves"},
                 {201, 499},
                 false},
        StopCase{"NoMissingDataEverySwitch",
                 "two-pops.txt",
                 {"--iterations", "500", "--burn-in", "99", "--sampling-frequency", "10", "--switches", "111111111111"},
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
                 {"--iterations", "2600", "--burn-in", "0", "--sampling-frequency", "1", "--switches", "111111111111"},
                 {1000, 2300}},
        // Tuned in the burn-in: stopped within a batch, at its end and
        // after it, at the end of the burn-in and after it.
        StopCase{"TunedInTheBurnIn",
                 "three-pops-missing.txt",
                 {"--seed", "5", "--iterations", "5000", "--burn-in", "3500", "--sampling-frequency", "100",
                  "--switches", "111111111111", "--tune"},
                 {999, 1000, 2500, 3500, 3501, 4200}},
        // Heated and tuned: every temperature's tuning and change counters
        // go through the checkpoint; stopped within a batch, at its end
        // (1000 = 7 * 142 + 6, no swap), at a swap (1001), at the freeze and
        // after it.
        StopCase{"HeatedAndTunedInTheBurnIn",
                 "three-pops-missing.txt",
                 {"--seed", "5", "--iterations", "2600", "--burn-in", "2100", "--sampling-frequency", "50",
                  "--switches", "111111111111", "--heated", "3", "--swap-interval", "7", "--tune"},
                 {999, 1000, 1001, 2100, 2101}},
        // Joint moves, plain and heated: the interval and every
        // temperature's counts go through the checkpoint; stopped just
        // before a joint move (after iteration 29, the 30th), just after it
        // and at a swap.
        StopCase{"JointMoves",
                 "three-pops-missing.txt",
                 {"--seed", "3", "--iterations", "900", "--burn-in", "200", "--sampling-frequency", "30", "--switches",
                  "111111111111", "--joint-every", "3"},
                 {29, 30, 450}},
        StopCase{"HeatedJointMoves",
                 "three-pops-missing.txt",
                 {"--seed", "3", "--iterations", "900", "--burn-in", "200", "--sampling-frequency", "30", "--switches",
                  "111111111111", "--heated", "3", "--swap-interval", "7", "--joint-every", "3"},
                 {29, 30, 700}},
        // Redraw moves, alone and heated with joint moves (the section
        // after the joint moves', with and without them): the interval and
        // every temperature's counts by population go through the checkpoint.
        StopCase{"RedrawMoves",
                 "three-pops-missing.txt",
                 {"--seed", "3", "--iterations", "900", "--burn-in", "200", "--sampling-frequency", "30", "--switches",
                  "111111111111", "--redraw-every", "2"},
                 {29, 30, 450}},
        StopCase{"HeatedRedrawAndJointMoves",
                 "three-pops-missing.txt",
                 {"--seed", "3", "--iterations", "900", "--burn-in", "200", "--sampling-frequency", "30", "--switches",
                  "111111111111", "--heated", "3", "--swap-interval", "7", "--joint-every", "3", "--redraw-every", "2",
                  "--allele-sweep"},
                 {29, 30, 700}},
        // The allele-frequency sweep, tuned (its tuning counts a proposal
        // per locus), alone and heated with joint moves: the sweep goes
        // through the checkpoint, with or without the sections before it.
        StopCase{"AlleleSweep",
                 "three-pops-missing.txt",
                 {"--seed", "4", "--iterations", "2600", "--burn-in", "2100", "--sampling-frequency", "50",
                  "--switches", "111111111111", "--tune", "--allele-sweep"},
                 {1000, 2101}},
        StopCase{
            "HeatedTunedAlleleSweepWithJointMoves",
            "three-pops-missing.txt",
            {"--seed", "4", "--iterations", "2600", "--burn-in", "2100", "--sampling-frequency", "50", "--switches",
             "111111111111", "--heated", "3", "--swap-interval", "7", "--tune", "--joint-every", "3", "--allele-sweep"},
            {999, 1000, 2101}}),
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
  EXPECT_EQ(o.err.rfind("warning: --checkpoint-every 0 writes the checkpoint", 0), 0u) << o.err;
  EXPECT_TRUE(dir.read("report.txt") == wholeReport);
  EXPECT_TRUE(dir.read("run.trace") == wholeTrace);
  EXPECT_FALSE(dir.exists("run.ckpt"));
  // inf: no checkpoint by the clock, only at a stop.
  const test::CliOutcome never =
      run("report.txt", {"--trace", "run.trace", "--checkpoint", "run.ckpt", "--checkpoint-every", "inf"});
  ASSERT_EQ(never.status, 0) << never.err;
  EXPECT_EQ(never.err, "");
  EXPECT_TRUE(dir.read("report.txt") == wholeReport);
}

TEST_F(Checkpoint, WrittenAtEverySwapItLeavesTheHeatedChainsAsTheyWere) {
  ASSERT_EQ(run("report.txt", {"--heated", "3", "--swap-interval", "5"}).status, 0);
  const std::string wholeReport = dir.read("report.txt");
  const test::CliOutcome o = run(
      "report.txt", {"--heated", "3", "--swap-interval", "5", "--checkpoint", "run.ckpt", "--checkpoint-every", "0"});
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
  const std::string partial = partialFile(dir, "report.txt");
  const std::string partialTrace = partialFile(dir, "run.trace");
  ASSERT_NE(partialTrace, dir.path("run.trace"));
  ASSERT_FALSE(test::ScratchDir::readFile(partial).empty());
  ASSERT_FALSE(test::ScratchDir::readFile(partialTrace).empty());
  std::ofstream(partial, std::ios::binary | std::ios::app) << "12345\t\t-1 half a trace li";
  std::ofstream(partialTrace, std::ios::binary | std::ios::app) << "280\t-1.5\t-2";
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

TEST_F(Checkpoint, ThatNamesAFolderOrAnotherFileIsRefusedAtStartUp) {
  std::filesystem::create_directory(dir.path("folder.ckpt"));
  dir.write("notes.ckpt", "my notes\n");
  ASSERT_EQ(mkfifo(dir.path("fifo.ckpt").c_str(), 0600), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"folder.ckpt", "Can't write the checkpoint folder.ckpt: it names a folder"},
      {"notes.ckpt", "Can't write the checkpoint notes.ckpt: it names a file that is not a checkpoint"},
      {"fifo.ckpt", "Can't write the checkpoint fifo.ckpt: it names a file that is not a checkpoint"},
  };
  dir.write("report.txt", "previous report\n");
  for (const auto& [name, message] : cases) {
    const test::CliOutcome o = run("report.txt", {"--checkpoint", name, "--trace", "run.trace"});
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path("folder.ckpt")));
  EXPECT_EQ(dir.read("notes.ckpt"), "my notes\n");
  EXPECT_EQ(dir.read("report.txt"), "previous report\n");
  EXPECT_FALSE(dir.exists("run.trace"));
  // The checkpoint of an earlier run is written over by a new one.
  ASSERT_EQ(run("report.txt", {"--checkpoint", "run.ckpt", "--stop-after", "100"}).status, 4);
  EXPECT_EQ(run("report.txt", {"--checkpoint", "run.ckpt"}).status, 0);
  EXPECT_FALSE(dir.exists("run.ckpt"));
}

TEST_F(Checkpoint, AFullDiskLeavesTheLastCheckpointResumable) {
  // No file may grow beyond 16 KiB (the checkpoint stays below): once the
  // report's summary, or the trace of every iteration, is past it.
  const std::pair<const char*, Lines> cases[] = {
      {"Can't write output file report.txt: File too large",
       {"--iterations", "100", "--burn-in", "20", "--sampling-frequency", "10", "--switches", "111111111111"}},
      {"the trace", {"--iterations", "300", "--burn-in", "0", "--sampling-frequency", "1", "--trace", "run.trace"}},
  };
  for (const auto& [message, settings] : cases) {
    SCOPED_TRACE(message);
    Lines args = {"run", "genotypes.txt", "--output", "report.txt", "--seed", "7"};
    args.insert(args.end(), settings.begin(), settings.end());
    ASSERT_EQ(cli(args).status, 0);
    const std::string wholeReport = dir.read("report.txt");
    const std::string wholeTrace = dir.exists("run.trace") ? dir.read("run.trace") : "";
    std::filesystem::remove(dir.path("report.txt"));
    std::filesystem::remove(dir.path("run.trace"));
    args.insert(args.end(), {"--checkpoint", "run.ckpt", "--checkpoint-every", "0"});
    const test::CliOutcome full = test::runCli(dir.root(), args, [] {
      const rlimit limit{16384, 16384};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find(message), std::string::npos) << full.err;
    ASSERT_TRUE(dir.exists("run.ckpt"));
    // Once there is room again the run goes on from its last checkpoint.
    const test::CliOutcome o = cli({"resume", "run.ckpt"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(dir.read("report.txt") == wholeReport);
    if (!wholeTrace.empty()) {
      EXPECT_TRUE(dir.read("run.trace") == wholeTrace);
    }
    EXPECT_FALSE(dir.exists("run.ckpt"));
  }
}

TEST_F(Checkpoint, InUseByARunIsRefusedToASecondOneThatTouchesNothing) {
  // A long run, stopped early, goes on in the background while others try.
  ASSERT_EQ(cli({"run", "genotypes.txt", "--output", "report.txt", "--iterations", "100000000", "--trace", "run.trace",
                 "--checkpoint", "run.ckpt", "--stop-after", "10"})
                .status,
            4);
  const std::string checkpoint = dir.read("run.ckpt");
  test::Child first(dir.root(), {"resume", "run.ckpt", "--checkpoint-every", "100000"});
  ASSERT_TRUE(first.awaitOutput("Program is running...\n"));
  const Lines seconds[] = {{"resume", "run.ckpt"},
                           {"run", "genotypes.txt", "--output", "other.txt", "--checkpoint", "run.ckpt"}};
  for (const Lines& second : seconds) {
    const test::CliOutcome o = cli(second);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("The checkpoint run.ckpt is in use by process " + std::to_string(first.pid())),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(dir.exists("other.txt"));
  }
  EXPECT_TRUE(dir.read("run.ckpt") == checkpoint);
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 4) << first.err();
  // Free again, and whole: it goes on.
  EXPECT_EQ(cli({"resume", "run.ckpt", "--stop-after", "20"}).status, 4);
  const std::string trace = test::ScratchDir::readFile(partialFile(dir, "run.trace"));
  EXPECT_EQ(trace.find('\0'), std::string::npos);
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
      {{"--checkpoint", "run.ckpt", "--checkpoint-every", "-1"},
       "--checkpoint-every: -1 is below 0: give 0 or more seconds, or inf for checkpoints only when the run is "
       "stopped"},
      {{"--checkpoint", "run.ckpt", "--checkpoint-every", "nan"},
       "--checkpoint-every: nan is not a number of seconds: give 0 or more, or inf for checkpoints only when the "
       "run is stopped"},
      {{"--checkpoint", "run.ckpt", "--checkpoint-every", "0", "--strict"},
       "refused (--strict): --checkpoint-every 0 writes the checkpoint, and waits for it to reach the disk, after "
       "every iteration"},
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
  // An imported file runs as a converted copy that goes with the process, a
  // VCF as the data read from it.
  const std::string files = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/formats/files/";
  dir.write("genotypes.gen", test::ScratchDir::readFile(files + "dataset.gen"));
  for (const std::vector<std::string>& input :
       {std::vector<std::string>{"genotypes.gen"}, {files + "snps.vcf", "--pop-map", files + "snps.popmap"}}) {
    SCOPED_TRACE(input.front());
    std::vector<std::string> args = {"run", "--output", "report.txt", "--checkpoint", "run.ckpt", "--iterations", "10"};
    args.insert(args.begin() + 1, input.begin(), input.end());
    const test::CliOutcome o = cli(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("a run with --checkpoint needs a file in the program's own format"), std::string::npos)
        << o.err;
    EXPECT_FALSE(dir.exists("report.txt"));
    EXPECT_FALSE(dir.exists("run.ckpt"));
  }
}

}  // namespace
}  // namespace migrastat

namespace migrastat {
namespace {

// A tuned run, from the end of its burn-in on, is the plain chain of the
// deltas it reached: its checkpoint there, resumed as it is and resumed with
// the tuning taken out and the reached deltas put in as the settings, give the
// same report but for the tuned run's last section.
TEST_F(Checkpoint, ATunedRunSamplesThePlainChainOfTheDeltasItReached) {
  const Lines tuned = {"--iterations", "4000",         "--burn-in", "2500",         "--delta-p",
                       "0.6",          "--delta-m",    "0.02",      "--delta-f",    "0.9",
                       "--tune",       "--checkpoint", "run.ckpt",  "--stop-after", "2501"};
  Lines args = {"run", "genotypes.txt",        "--output", "report.txt", "--seed",
                "9",   "--sampling-frequency", "50",       "--switches", "111111111111"};
  args.insert(args.end(), tuned.begin(), tuned.end());
  const test::CliOutcome stopped = cli(args);
  ASSERT_EQ(stopped.status, 4) << stopped.err;
  const std::string reached = splitLines(stopped.out).back();
  ASSERT_EQ(reached.rfind("Deltas tuned in the burn-in: deltap ", 0), 0u) << stopped.out;
  const std::string partial = partialFile(dir, "report.txt");
  const std::string written = test::ScratchDir::readFile(partial);
  const std::string checkpoint = dir.read("run.ckpt");

  const test::CliOutcome asTuned = cli({"resume", "run.ckpt"});
  ASSERT_EQ(asTuned.status, 0) << asTuned.err;
  const std::string tunedReport = dir.read("report.txt");

  RunCheckpoint c = decodeCheckpoint(checkpoint, "run.ckpt");
  ASSERT_TRUE(c.tuning.has_value());
  // The windows were moved far from where they started, and are frozen at
  // three digits.
  EXPECT_GT(c.tuning->deltam, 0.04);
  EXPECT_NE(c.tuning->deltap, 0.6);
  EXPECT_EQ(c.tuning->deltap, roundedWindow(c.tuning->deltap));
  c.deltap = c.tuning->deltap;
  c.deltam = c.tuning->deltam;
  c.deltaF = c.tuning->deltaF;
  c.tuning.reset();
  writeCheckpointFile(dir.path("run.ckpt"), c);
  dir.write(std::filesystem::path(partial).filename().string(), written);
  const test::CliOutcome asPlain = cli({"resume", "run.ckpt"});
  ASSERT_EQ(asPlain.status, 0) << asPlain.err;
  const std::string plainReport = dir.read("report.txt");

  ASSERT_LT(plainReport.size(), tunedReport.size());
  EXPECT_TRUE(tunedReport.substr(0, plainReport.size()) == plainReport) << "the sampled chains differ";
  const std::string section = tunedReport.substr(plainReport.size());
  EXPECT_EQ(section.rfind("\n************** DELTAS TUNED IN THE BURN-IN **************\ndeltap (allele freq) is ", 0),
            0u)
      << section;
  EXPECT_NE(section.find("after the burn-in, in 1499 iterations, P was changed "), std::string::npos) << section;
  // Both resumed runs log the same lines.
  EXPECT_EQ(afterStart(asTuned.out), afterStart(asPlain.out));
}

TEST_F(Checkpoint, EveryHeatedChainOfATunedRunTunesItsOwnWindows) {
  const Lines settings = {"--iterations", "2300",         "--burn-in", "2100",         "--heated", "3",
                          "--tune",       "--checkpoint", "run.ckpt",  "--stop-after", "2200"};
  Lines args = {"run", "genotypes.txt", "--output", "report.txt", "--seed", "9", "--sampling-frequency", "50"};
  args.insert(args.end(), settings.begin(), settings.end());
  const test::CliOutcome stopped = cli(args);
  ASSERT_EQ(stopped.status, 4) << stopped.err;
  // One log line of the deltas reached: the cold chain's, those the report is sampled with.
  const Lines lines = splitLines(stopped.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Deltas tuned in the burn-in: ", 0) == 0; }),
            1)
      << stopped.out;
  const RunCheckpoint c = decodeCheckpoint(dir.read("run.ckpt"), "run.ckpt");
  ASSERT_TRUE(c.tuning.has_value());
  ASSERT_TRUE(c.heated.has_value());
  ASSERT_EQ(c.heated->tunings.size(), 2u);
  ASSERT_EQ(c.heated->changes.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const WindowTuningState& t = c.heated->tunings[k];
    // Frozen at the end of the burn-in, at three digits, from the heated chain's own counts.
    EXPECT_EQ(t.deltap, roundedWindow(t.deltap));
    EXPECT_EQ(t.deltam, roundedWindow(t.deltam));
    EXPECT_EQ(t.deltaF, roundedWindow(t.deltaF));
    EXPECT_FALSE(t.deltap == c.tuning->deltap && t.deltam == c.tuning->deltam && t.deltaF == c.tuning->deltaF)
        << "temperature " << k + 1 << " has the cold chain's windows";
    const ChangeCounters& n = c.heated->changes[k];
    EXPECT_GT(n.nChangesP, t.atBatchStart.nChangesP) << "no change counted after the burn-in";
  }
  // A checkpoint of a heated run without --tune keeps no tuning of its chains.
  ASSERT_EQ(cli({"resume", "run.ckpt"}).status, 0);
  Lines plain = {
      "run",          "genotypes.txt", "--output",     "report.txt", "--seed", "9",        "--sampling-frequency",
      "50",           "--iterations",  "2300",         "--burn-in",  "2100",   "--heated", "3",
      "--checkpoint", "run.ckpt",      "--stop-after", "2200"};
  ASSERT_EQ(cli(plain).status, 4);
  const RunCheckpoint untuned = decodeCheckpoint(dir.read("run.ckpt"), "run.ckpt");
  ASSERT_TRUE(untuned.heated.has_value());
  EXPECT_FALSE(untuned.tuning.has_value());
  EXPECT_TRUE(untuned.heated->tunings.empty() && untuned.heated->changes.empty());
}

}  // namespace
}  // namespace migrastat
