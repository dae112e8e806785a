// A run in a changing world: the genotype file replaced while the run
// goes, a run asked to stop, a proposal window too wide to ever fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run/run_driver.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;

const std::string kTwoPops =
    "A1 P1 L1 100 102\nA1 P1 L2 7 7\nA2 P1 L1 102 102\nA2 P1 L2 7 8\n"
    "B1 P2 L1 104 100\nB1 P2 L2 8 8\nB2 P2 L1 104 104\nB2 P2 L2 8 9\n";

// A recording host that lets a test act when a log line arrives, when the
// loop pumps messages, and that asks the run to stop on demand.
class HookedHost : public RecordingHost {
 public:
  std::function<void(const std::string&)> onLogLine = [](const std::string&) {};
  std::function<void()> onPump = [] {};
  bool stop = false;
  int stopQuestions = 0;

  void appendLogLine(const std::string& line) override {
    RecordingHost::appendLogLine(line);
    onLogLine(line);
  }
  void processPendingMessages() override {
    RecordingHost::processPendingMessages();
    onPump();
  }
  bool stopRequested() override {
    ++stopQuestions;
    return stop;
  }
};

class RunRobustness : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  std::unique_ptr<Session> session = Session::create();
  HookedHost host;

  RunRequest request(const std::string& iterations = "200") {
    RunRequest r;
    r.genotypeFileName = dir.write("genotypes.txt", kTwoPops);
    r.texts.iterations = iterations;
    r.texts.samplingFrequency = "10";
    r.texts.burnIn = "5";
    r.texts.reportPath = dir.path("report.txt");
    return r;
  }
  Lines folder() const {
    Lines names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RunRobustness, TheFileAsOpenedIsWhatIsAnalysedEvenWhenReplacedOnDisk) {
  const RunRequest r = request();
  // Once the run has opened the file, another program saves a different one
  // in its place (written beside it and renamed, as editors do).
  host.onLogLine = [&](const std::string& line) {
    if (line != r.texts.reportPath) return;
    dir.write("new.txt", "X1 Q1 M1 1 2\n");
    std::filesystem::rename(dir.path("new.txt"), r.genotypeFileName);
  };
  ASSERT_EQ(runAnalysis(*session, host, r), RunOutcome::Completed) << (host.messages.empty() ? "" : host.messages[0]);
  EXPECT_NE(dir.read("report.txt").find("B2\tP2\t104, 104      8, 9      \n"), std::string::npos);
  EXPECT_NE(std::find(host.logLines.begin(), host.logLines.end(), "There are 2 populations."), host.logLines.end());
}

TEST_F(RunRobustness, AnEndlessGenotypeFileIsRefusedAtTheLimit) {
  dir.write("report.txt", "an earlier report\n");
  RunRequest r = request();
  r.genotypeFileName = "/dev/zero";
  ASSERT_EQ(runAnalysis(*session, host, r), RunOutcome::Failed);
  EXPECT_EQ(host.messages, Lines{"The genotype file is larger than 256 MiB, the most a run reads."});
  EXPECT_EQ(dir.read("report.txt"), "an earlier report\n");
}

TEST_F(RunRobustness, TheReportAppearsWholeAtTheEndAndNotBefore) {
  dir.write("report.txt", "an earlier report\n");
  const RunRequest r = request();
  std::vector<std::string> seenDuringTheRun;
  host.onPump = [&] { seenDuringTheRun.push_back(dir.read("report.txt")); };
  ASSERT_EQ(runAnalysis(*session, host, r), RunOutcome::Completed);
  ASSERT_EQ(seenDuringTheRun.size(), 20u);
  for (const std::string& seen : seenDuringTheRun) EXPECT_EQ(seen, "an earlier report\n");
  EXPECT_EQ(dir.read("report.txt").rfind("************** USER-DEFINED SETTINGS", 0), 0u);
  EXPECT_EQ(folder(), (Lines{"genotypes.txt", "report.txt"}));
}

TEST_F(RunRobustness, AStoppedRunLeavesThePreviousReportOrNoneAndSaysSo) {
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "an earlier report" : "no earlier report");
    std::filesystem::remove(dir.path("report.txt"));
    if (earlier) dir.write("report.txt", "an earlier report\n");
    const RunRequest r = request("3000000");
    host = HookedHost{};
    int pumps = 0;
    host.onPump = [&] { host.stop = ++pumps == 3; };
    ASSERT_EQ(runAnalysis(*session, host, r), RunOutcome::Stopped);
    EXPECT_EQ(host.messages, Lines{"Run is stopped: the report " + r.texts.reportPath + " was not changed."});
    // Asked once when the file is read, then before every iteration: 21
    // iterations ran, the 22nd was refused.
    EXPECT_EQ(host.stopQuestions, 1 + 22);
    EXPECT_EQ(host.logLines.back(), "Number of iterations is: 20");
    if (earlier) {
      EXPECT_EQ(dir.read("report.txt"), "an earlier report\n");
      EXPECT_EQ(folder(), (Lines{"genotypes.txt", "report.txt"}));
    } else {
      EXPECT_EQ(folder(), Lines{"genotypes.txt"});
    }
  }
  // The session runs the next run as usual.
  host = HookedHost{};
  EXPECT_EQ(runAnalysis(*session, host, request()), RunOutcome::Completed);
}

TEST_F(RunRobustness, AnAlleleFrequencyWindowTooWideToFitEndsTheRunNamingIt) {
  for (const char* width : {"1e300", "1e9"}) {
    SCOPED_TRACE(width);
    RunRequest r = request();
    r.texts.deltap = width;
    r.moveRules = MoveRules::AsFirstPublished;
    host = HookedHost{};
    ASSERT_EQ(runAnalysis(*session, host, r), RunOutcome::Failed);
    const std::string message =
        "The allele-frequency proposal fell out of range 1000000 times in a row: the window "
        "deltap of " +
        std::string(width == std::string("1e9") ? "1e+09" : "1e+300") + " is too wide.";
    EXPECT_EQ(host.messages, Lines{message});
    const Lines report = test::splitLines(dir.read("report.txt"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), message);
  }
  // Within the limit the window is taken as it is: the corrected moves reject
  // instead of redrawing, so the same width runs to its end.
  RunRequest r = request();
  r.texts.deltap = "1e300";
  EXPECT_EQ(runAnalysis(*session, host, r), RunOutcome::Completed);
}

}  // namespace
}  // namespace migrastat
