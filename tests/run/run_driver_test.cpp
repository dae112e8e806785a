/*
 * Runs whole analyses through runAnalysis on small genotype files in a scratch folder and checks
 * what a user would meet: log lines, messages, progress, the report and the failure facts. The
 * fixture's request() writes the data and fills in the settings, a test may then alter them, and
 * run() passes them to the fixture's session and recording host. Both of these outlive a run, so
 * log lines pile up over repeated runs and the session can carry random-number state into the next
 * one. Tests that need a clean start assign a new host or create another session, and several
 * compare a used session's report with a fresh one's.
 */
#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/recording_host.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;
using test::splitLines;

// Two populations, three loci, with one missing genotype.
const std::string kTwoPops =
    "% two populations\n"
    "A1 P1 L1 100 102\nA1 P1 L2 7 7\nA1 P1 L3 1 2\n"
    "A2 P1 L1 102 102\nA2 P1 L2 7 8\nA2 P1 L3 2 2\n"
    "A3 P1 L1 100 100\nA3 P1 L2 0 0\nA3 P1 L3 1 1\n"
    "B1 P2 L1 104 100\nB1 P2 L2 8 8\nB1 P2 L3 3 2\n"
    "B2 P2 L1 104 104\nB2 P2 L2 8 9\nB2 P2 L3 3 3\n";

// What the reader logs for kTwoPops. The missing genotype 0 0 of A3 adds no allele: L2 holds 7, 8
// and 9, which makes 3, just as L1 holds 100, 102 and 104.
const Lines kTwoPopsReaderLines = {"Locus 1 (L1) has 3 alleles:",
                                   "Locus 2 (L2) has 3 alleles:",
                                   "Locus 3 (L3) has 3 alleles:",
                                   "",
                                   "Analyses of data for 5 individuals and 3 loci.",
                                   "There are 2 populations."};

// Logged at the start of every run these tests make, even one that fails because no genotype file
// could be opened.
const Lines kBanner = {"Migrastat+ Inference of Recent Migrations Rates", kAuthorshipLine, ""};

// Joins groups of expected lines in order; the initializer list lets callers mix named constants
// with braced lists written in place.
Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// GoogleTest builds a new fixture for each test, so the folder, session and host are shared
// between the runs of one test but never between tests.
class RunDriver : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  std::unique_ptr<Session> session = Session::create();
  RecordingHost host;

  // A short run of the data file "genotypes.txt" into "report.txt".
  RunRequest request(const std::string& genotypes = kTwoPops) {
    // Calling this has a side effect: it overwrites genotypes.txt, so a later call changes the
    // data under any request made earlier. Settings not assigned here keep the defaults of
    // RunRequest.
    RunRequest r;
    r.genotypeFileName = dir.write("genotypes.txt", genotypes);
    r.texts.iterations = "20";
    r.texts.samplingFrequency = "10";
    r.texts.burnIn = "5";
    r.texts.reportPath = dir.path("report.txt");
    return r;
  }
  RunOutcome run(const RunRequest& r) { return runAnalysis(*session, host, r); }
  std::string report() const { return dir.read("report.txt"); }
  std::string lastReportLine() const {
    const Lines lines = splitLines(report());
    // An empty report gives an empty string, because back() on an empty vector is undefined; the
    // caller's comparison then fails normally.
    return lines.empty() ? std::string() : lines.back();
  }
};

TEST_F(RunDriver, LogPaneLinesOfACompleteRun) {
  const RunRequest r = request();
  ASSERT_EQ(run(r), RunOutcome::Completed);
  EXPECT_TRUE(host.messages.empty());
  const Lines& log = host.logLines;
  // 3 banner lines, the report path and 6 reader lines make the first 10; two likelihood lines and
  // 6 closing lines bring the total to 18. The size is asserted first because the indexing below
  // relies on it.
  ASSERT_EQ(log.size(), 18u);
  EXPECT_EQ(Lines(log.begin(), log.begin() + 10), concat({kBanner, {r.texts.reportPath}, kTwoPopsReaderLines}));
  // The likelihood values themselves aren't pinned, only their form: an optional minus sign and
  // exactly six decimals.
  const std::regex fixed("-?[0-9]+\\.[0-9]{6}");
  ASSERT_EQ(log[10].rfind("Initial log-L(M,t) is ", 0), 0u) << log[10];
  // 22 is the length of the prefix checked just above, so substr leaves the number alone; the next
  // prefix is 20 characters long.
  EXPECT_TRUE(std::regex_match(log[10].substr(22), fixed)) << log[10];
  ASSERT_EQ(log[11].rfind("Initial log-L(X) is ", 0), 0u) << log[11];
  EXPECT_TRUE(std::regex_match(log[11].substr(20), fixed)) << log[11];
  // Iterations are announced at 0 and 10 but not at 20, so a run of 20 with a sampling frequency
  // of 10 gives two such lines.
  EXPECT_EQ(Lines(log.begin() + 12, log.end()), (Lines{"", "Program is running...", "Number of iterations is: 0",
                                                       "Number of iterations is: 10", "", "Run is completed"}));
  // The standard-output line stands right after the log-L(X) line.
  ASSERT_EQ(host.standardOutput.size(), 1u);
  EXPECT_EQ(host.standardOutput[0].rfind("log-L(X): ", 0), 0u);
  // events records log and output lines in one sequence, which is how their relative order can be
  // checked. The 12 log lines before the output take indexes 0 to 11, so the output stands at 12.
  EXPECT_EQ(host.events[12], "out:" + host.standardOutput[0]);
  EXPECT_EQ(host.events[11], "log:" + log[11]);
  EXPECT_EQ(host.progressMaximum, 20);
  EXPECT_EQ(host.progressStep, 1);
  EXPECT_EQ(host.progressPosition, 20);

  const std::string text = report();
  // rfind with position 0 can match only at the start, so a result of 0 means the report begins
  // with this text.
  EXPECT_EQ(text.rfind("************** USER-DEFINED SETTINGS **************\n\n\n"
                       "number of iterations is 20, of which 5 are burnin, and the sampling frequency is 10\n",
                       0),
            0u);
  // request() sets no seed, so the 10 shown here is the default.
  EXPECT_NE(text.find("initial value of idum is 10\n\nLoci are:\nL1\tL2\tL3\t\n"), std::string::npos);
  // The missing genotype is echoed as the 0, 0 it was read as, not left out.
  EXPECT_NE(text.find("A3\tP1\t100, 100      0, 0      1, 1      \n"), std::string::npos);
}

TEST_F(RunDriver, RepeatedRunsGiveTheSameReportAndBothRunsLines) {
  const RunRequest r = request();
  ASSERT_EQ(run(r), RunOutcome::Completed);
  const std::string first = report();
  const Lines firstLog = host.logLines;
  ASSERT_EQ(run(r), RunOutcome::Completed);
  EXPECT_EQ(report(), first);
  // The host is not reset between the runs, so it holds the first run's lines twice if the second
  // run logged the same.
  EXPECT_EQ(host.logLines, concat({firstLog, firstLog}));
  EXPECT_EQ(host.progressPosition, 20);  // the bar starts again from empty
}

TEST_F(RunDriver, SeedsAcrossRunsOfOneSession) {
  // Returns the report without the line that echoes the seed, so that reports from different seeds
  // are equal exactly when the rest of their text is.
  auto reportWithSeed = [&](Session& s, const std::string& seed) {
    RunRequest r = request();
    r.texts.seed = seed;
    EXPECT_EQ(runAnalysis(s, host, r), RunOutcome::Completed) << seed;
    std::string text = report();
    const std::string line = "initial value of idum is " + seed + "\n";
    const auto at = text.find(line);
    EXPECT_NE(at, std::string::npos) << seed;
    return at == std::string::npos ? text : text.erase(at, line.size());
  };
  // The temporary session lives until the end of the full expression, so the reference passed in
  // stays valid for the whole run.
  const std::string fromOne = reportWithSeed(*Session::create(), "1");
  // Seed 0 must give the same chain as seed 1.
  EXPECT_EQ(reportWithSeed(*Session::create(), "0"), fromOne);
  // A negative seed in a fresh session starts from state 1 as well, and a
  // second run continues from the state it stores.
  auto s = Session::create();
  EXPECT_EQ(reportWithSeed(*s, "-5"), fromOne);
  EXPECT_NE(reportWithSeed(*s, "-5"), fromOne);
  // A positive seed restarts its stream whatever ran before.
  const std::string fromSeven = reportWithSeed(*Session::create(), "7");
  EXPECT_NE(fromSeven, fromOne);
  // By now s has done two runs with a negative seed, yet it must match the fresh session that
  // produced fromSeven.
  EXPECT_EQ(reportWithSeed(*s, "7"), fromSeven);
  // The lowest 32-bit seed runs like any other.
  const std::string lowest = reportWithSeed(*s, "-2147483648");
  // Here the used session s and a fresh one must agree, unlike the two runs with -5 above, where
  // the second differed from the first.
  EXPECT_EQ(reportWithSeed(*Session::create(), "-2147483648"), lowest);
}

TEST_F(RunDriver, SwitchesOneAndTwoGateTheSettingsAndTheEcho) {
  RunRequest r = request();
  // With the first box off the settings block disappears and the report opens directly with the
  // list of loci.
  r.boxes[0] = false;
  ASSERT_EQ(run(r), RunOutcome::Completed);
  EXPECT_EQ(report().rfind("Loci are:\n", 0), 0u);
  // The first box goes back on so that the second run tests the other switch alone: without it
  // neither the loci nor the table of individuals is echoed.
  r.boxes[0] = true;
  r.boxes[1] = false;
  ASSERT_EQ(run(r), RunOutcome::Completed);
  EXPECT_EQ(report().find("Loci are:"), std::string::npos);
  EXPECT_EQ(report().find("Individual     sampled pop"), std::string::npos);
}

// Failures before the report: the message, the log lines, and the report
// of an earlier run left as it was.
TEST_F(RunDriver, EarlyFailuresInTheirOrder) {
  const std::string genotypes = dir.write("genotypes.txt", kTwoPops);
  const std::string shortLineData = "A1 P1 L1 1 2\nA2 P2 L1 1 2\n\nA3 P2 L1 1\n";
  // Must exist before the cases run: it serves as a genotype file and a report name that are
  // folders, and as a step in the path that goes down and back up.
  std::filesystem::create_directory(dir.path("folder"));
  struct Case {
    const char* what;
    std::string data;  // written as the genotype file when not empty
    // A plain function pointer, so the lambdas can't capture anything; they build their paths from
    // those already in the request.
    void (*edit)(RunRequest&);
    std::string message;
    // Either 0 or 1: the report path is logged once the settings have been accepted, so failures
    // up to that point leave the banner alone.
    std::size_t logLines;  // after the banner
    RunFailureKind kind;
  };
  const std::string kNoFile = "You haven't opened a file yet.";
  // Several cases contain two faults at once, and the expected message shows which check comes
  // first: opening the genotype file, converting and checking the settings, reading the data
  // lines, and then the report path.
  const Case cases[] = {
      {"no file chosen", "", [](RunRequest& r) { r.genotypeFileName.clear(); }, kNoFile, 0,
       RunFailureKind::GenotypeFileNotOpened},
      {"a file that does not exist", "", [](RunRequest& r) { r.genotypeFileName += ".absent"; }, kNoFile, 0,
       RunFailureKind::GenotypeFileNotOpened},
      {"a folder", "",
       [](RunRequest& r) { r.genotypeFileName = std::filesystem::path(r.texts.reportPath).parent_path() / "folder"; },
       kNoFile, 0, RunFailureKind::GenotypeFileNotOpened},
      {"no file before a bad setting", "",
       [](RunRequest& r) {
         r.genotypeFileName.clear();
         r.texts.seed = "x";
       },
       kNoFile, 0, RunFailureKind::GenotypeFileNotOpened},
      {"a bad setting before a short line", shortLineData, [](RunRequest& r) { r.texts.iterations = "2.5"; },
       "Iterations: '2.5' is not a whole number", 0, RunFailureKind::SettingNotConverted},
      {"a bad decimal", "", [](RunRequest& r) { r.texts.deltaF = "0.1.5"; },
       "Delta for F: '0.1.5' is not a decimal number", 0, RunFailureKind::SettingNotConverted},
      {"sampling frequency 0", shortLineData, [](RunRequest& r) { r.texts.samplingFrequency = "0"; },
       "The sampling frequency must be at least 1.", 0, RunFailureKind::SamplingFrequencyBelowOne},
      {"a short line before the report naming the data", shortLineData,
       [](RunRequest& r) { r.texts.reportPath = r.genotypeFileName; },
       "Line 4 of the genotype file has fewer than five fields.", 1, RunFailureKind::GenotypeLineTooFewFields},
      {"a short line before a report that cannot be created", shortLineData,
       [](RunRequest& r) { r.texts.reportPath += ".d/no/report"; },
       "Line 4 of the genotype file has fewer than five fields.", 1, RunFailureKind::GenotypeLineTooFewFields},
      {"the report is the genotype file", "", [](RunRequest& r) { r.texts.reportPath = r.genotypeFileName; },
       "The report file must not be the genotype file.", 1, RunFailureKind::ReportIsGenotypeFile},
      {"the report is the genotype file, spelt otherwise", "",
       [](RunRequest& r) {
         const std::filesystem::path p(r.genotypeFileName);
         // Yields a path such as folder/.././genotypes.txt, which names the same file in different
         // characters, so comparing the two strings would not be enough to notice it.
         r.texts.reportPath = (p.parent_path() / "folder" / ".." / "." / p.filename()).string();
       },
       "The report file must not be the genotype file.", 1, RunFailureKind::ReportIsGenotypeFile},
      {"a report in a folder that does not exist", "",
       [](RunRequest& r) {
         r.texts.reportPath = std::filesystem::path(r.texts.reportPath).parent_path() / "none" / "report";
       },
       "Can't create output file", 1, RunFailureKind::ReportNotCreated},
      {"a report name that is a folder", "",
       [](RunRequest& r) { r.texts.reportPath = std::filesystem::path(r.texts.reportPath).parent_path() / "folder"; },
       "Can't create output file", 1, RunFailureKind::ReportNotCreated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written afresh for each case, so that the check at the end can tell whether the failed run
    // touched the report.
    dir.write("report.txt", "an earlier report\n");
    RunRequest r = request(c.data.empty() ? kTwoPops : c.data);
    // The edit must come after request(), since it changes or extends the paths filled in there.
    c.edit(r);
    // Drops the messages and log lines of the previous case, which would otherwise be added to
    // this one's.
    host = RecordingHost{};
    EXPECT_EQ(run(r), RunOutcome::Failed);
    EXPECT_EQ(host.messages, Lines{c.message});
    // The kind and the fields it names, beside the unchanged message.
    const RunFailureFacts& f = host.failure;
    EXPECT_EQ(f.kind, c.kind);
    if (c.kind == RunFailureKind::GenotypeFileNotOpened) {
      EXPECT_EQ(f.path, r.genotypeFileName);
      // What the open met: none chosen, none there, a folder.
      const int error = std::string(c.what) == "a folder" ? EISDIR : ENOENT;
      EXPECT_EQ(f.error, error) << std::strerror(f.error);
    }
    if (c.kind == RunFailureKind::GenotypeLineTooFewFields) {
      EXPECT_EQ(f.line, 4);
    }
    if (c.kind == RunFailureKind::SettingNotConverted) {
      // The message has to start with the setting's name as the failure facts give it, for example
      // Iterations followed by the quoted text 2.5.
      EXPECT_EQ(c.message.rfind(std::string(f.setting) + ": '", 0), 0u) << f.setting;
    }
    if (c.kind == RunFailureKind::ReportNotCreated) {
      EXPECT_EQ(f.path, r.texts.reportPath);
    }
    Lines expectedLog = kBanner;
    if (c.logLines) expectedLog.push_back(r.texts.reportPath);
    EXPECT_EQ(host.logLines, expectedLog);
    EXPECT_EQ(report(), "an earlier report\n");
    // Matters most where the report path names the genotype file: the data must survive the
    // refusal.
    EXPECT_EQ(dir.read("genotypes.txt"), c.data.empty() ? kTwoPops : c.data);
    EXPECT_TRUE(host.standardOutput.empty());
  }
}

TEST_F(RunDriver, FewerThanTwoPopulationsEndTheRunAfterTheEcho) {
  const char* const kMessage = "The data must hold at least two populations.";
  // Both individuals belong to P1, so the data are well formed but hold one population. This is
  // found only after the report was opened, so unlike the early failures the message also ends the
  // report.
  ASSERT_EQ(run(request("A1 P1 L1 1 2\nA2 P1 L1 2 2\n")), RunOutcome::Failed);
  EXPECT_EQ(host.messages, Lines{kMessage});
  EXPECT_EQ(lastReportLine(), kMessage);
  // The last individual's row, an empty line and then the message: the echo is complete before the
  // run gives up.
  EXPECT_NE(report().find("A2\tP1\t2, 2      \n\n" + std::string(kMessage) + "\n"), std::string::npos) << report();
  EXPECT_EQ(host.logLines.back(), "There are 1 populations.");
  EXPECT_TRUE(host.standardOutput.empty());
  EXPECT_EQ(host.failure.kind, RunFailureKind::TooFewPopulations);
  EXPECT_EQ(host.failure.count, 1);

  // A file without data lines ends the same way.
  host = RecordingHost{};
  ASSERT_EQ(run(request("% only a comment\n")), RunOutcome::Failed);
  EXPECT_EQ(host.messages, Lines{kMessage});
  EXPECT_EQ(host.failure.count, 0);
  EXPECT_EQ(lastReportLine(), kMessage);
  // With no loci there are no allele lines, so the empty line comes directly after the report
  // path.
  EXPECT_EQ(host.logLines, concat({kBanner,
                                   {dir.path("report.txt"), "", "Analyses of data for 0 individuals and 0 loci.",
                                    "There are 0 populations."}}));
}

TEST_F(RunDriver, ALocusWithoutAnObservedAlleleEndsTheRun) {
  // Zeros count as missing however many are typed, so 00, 000 and 0 leave both Lx and Ly without
  // an allele. Only the first of the two, locus 2, is reported.
  const std::string data =
      "A1 P1 L1 1 2\nA1 P1 Lx 0 0\nA1 P1 Ly 00 000\n"
      "A2 P2 L1 1 1\nA2 P2 Lx 000 0\nA2 P2 Ly 0 0\n";
  ASSERT_EQ(run(request(data)), RunOutcome::Failed);
  EXPECT_EQ(host.messages, Lines{"Locus 2 (Lx) has no observed allele."});
  EXPECT_EQ(host.failure.kind, RunFailureKind::LocusWithoutAllele);
  EXPECT_EQ(host.failure.line, 2);
  EXPECT_EQ(lastReportLine(), "Locus 2 (Lx) has no observed allele.");
  EXPECT_EQ(host.logLines.back(), "There are 2 populations.");
  // The echo keeps the spelling of the file: 000 is not shortened to 0.
  EXPECT_NE(report().find("A2\tP2\t1, 1      000, 0      0, 0      \n"), std::string::npos) << report();
}

TEST_F(RunDriver, CapacityComesBeforeTheCountOfPopulations) {
  std::string data;
  // Everyone is in the single population P, so the data break both the capacity and the
  // two-population rule, and the message shows which is checked first.
  for (int i = 1; i <= 6000; ++i) data += "I" + std::to_string(i) + " P L 1 2\n";
  ASSERT_EQ(run(request(data)), RunOutcome::Failed);
  const std::string line = "The program exited prematurely because the number of individuals exceeds capacity";
  EXPECT_EQ(host.messages, Lines{line});
  EXPECT_EQ(lastReportLine(), line);
  // The counts of the data read come with the failure.
  ASSERT_EQ(host.failure.kind, RunFailureKind::CapacityExceeded);
  ASSERT_TRUE(host.failure.capacity);
  EXPECT_EQ(host.failure.capacity->kind, CapacityExcess::Kind::Individuals);
  EXPECT_EQ(host.failure.capacity->count, 6000);
}

TEST_F(RunDriver, AFileFarBeyondEveryCapacityIsEchoedAndRefusedCleanly) {
  // 7000 individuals in 25 populations at 40 loci with up to 50 alleles.
  std::string data;
  // The longest line, such as I6999 P24 L40 49 39, has 20 characters with its line end, so 24 per
  // line is enough to build the text without reallocating.
  data.reserve(7000u * 40u * 24u);
  // Every seventh individual has 0 as its second allele: individual 7 at locus 1 gives I7 P7 L1 7
  // 0, while individual 8 gives I8 P8 L1 8 9.
  for (int i = 1; i <= 7000; ++i)
    for (int l = 1; l <= 40; ++l)
      data += "I" + std::to_string(i) + " P" + std::to_string(i % 25) + " L" + std::to_string(l) + " " +
              std::to_string(i % 50) + " " + (i % 7 ? std::to_string((i + l) % 50) : std::string("0")) + "\n";
  ASSERT_EQ(run(request(data)), RunOutcome::Failed);
  const std::string line = "The program exited prematurely because the number of individuals exceeds capacity";
  EXPECT_EQ(host.messages, Lines{line});
  const Lines reportLines = splitLines(report());
  // Makes sure the report has lines before back() is called on them.
  ASSERT_GE(reportLines.size(), 2u);
  EXPECT_EQ(reportLines.back(), line);
  // The whole echo precedes it: 7000 rows and 25 population blocks.
  EXPECT_EQ(reportLines.size(), 9u + 4u + 7000u + 25u + 1u);
  EXPECT_EQ(host.logLines[host.logLines.size() - 2], "Analyses of data for 7000 individuals and 40 loci.");
  EXPECT_EQ(host.logLines.back(), "There are 25 populations.");
  // The session is fit for the next run, which reports as in a fresh one.
  host = RecordingHost{};
  // request() puts the small data set back in place of the large one before this run.
  ASSERT_EQ(run(request()), RunOutcome::Completed);
  const std::string afterFailure = report();
  auto fresh = Session::create();
  ASSERT_EQ(runAnalysis(*fresh, host, request()), RunOutcome::Completed);
  EXPECT_EQ(report(), afterFailure);
}

TEST_F(RunDriver, MissingDataOfAnEarlierRunDoNotCarryOver) {
  // The same labels with the missing genotype of A3 filled in.
  std::string complete = kTwoPops;
  // 12 is the length of the text being replaced, so only A3's genotype at L2 changes and the rest
  // of the data stays the same.
  complete.replace(complete.find("A3 P1 L2 0 0"), 12, "A3 P1 L2 7 9");
  RunRequest r = request(kTwoPops);
  r.boxes[5] = true;  // the missing-data lines
  ASSERT_EQ(run(r), RunOutcome::Completed);
  // Overwrites the file at the path r already holds, so the same request now reads the complete
  // data.
  dir.write("genotypes.txt", complete);
  ASSERT_EQ(run(r), RunOutcome::Completed);
  const std::string second = report();
  auto fresh = Session::create();
  ASSERT_EQ(runAnalysis(*fresh, host, r), RunOutcome::Completed);
  // The fresh session never saw the missing genotype, so a flag left over from the first run would
  // show up as a difference between the reports.
  EXPECT_EQ(report(), second);
}

}  // namespace
}  // namespace migrastat
