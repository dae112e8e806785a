// The command-line front end as a user meets it: the real program run as a
// child process, its exit status, standard output and standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;
using test::splitLines;

const std::string kTwoPops =
    "A1 P1 L1 100 102\nA1 P1 L2 7 7\n"
    "A2 P1 L1 102 102\nA2 P1 L2 7 0\n"
    "B1 P2 L1 104 100\nB1 P2 L2 8 8\n"
    "B2 P2 L1 104 104\nB2 P2 L2 8 9\n";

using Outcome = test::CliOutcome;

class Cli : public ::testing::Test {
 protected:
  test::ScratchDir dir;

  void SetUp() override { dir.write("genotypes.txt", kTwoPops); }

  // Runs migrastat-cli with the arguments inside the scratch folder.
  Outcome cli(const Lines& args) { return test::runCli(dir.root(), args); }
  // A short run of genotypes.txt into report.txt, with further options.
  Outcome runShort(Lines more = {}) {
    Lines args = {"run", "genotypes.txt", "--iterations", "20", "--burn-in", "5", "--sampling-frequency", "10",
                  "--output", "report.txt"};
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }
};

TEST_F(Cli, ASuccessfulRunExitsZeroWithTheLogLinesOnStandardOutput) {
  const Outcome o = runShort();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const Lines out = splitLines(o.out);
  ASSERT_EQ(out.size(), 18u) << o.out;
  EXPECT_EQ(out[0], "Migrastat+ Inference of Recent Migrations Rates");
  EXPECT_EQ(out[2], "");
  EXPECT_EQ(Lines(out.begin() + 3, out.begin() + 9),
            (Lines{"report.txt", "Locus 1 (L1) has 3 alleles:", "Locus 2 (L2) has 3 alleles:", "",
                   "Analyses of data for 4 individuals and 2 loci.", "There are 2 populations."}));
  EXPECT_EQ(out[9].rfind("Initial log-L(M,t) is ", 0), 0u);
  EXPECT_EQ(out[10].rfind("Initial log-L(X) is ", 0), 0u);
  EXPECT_EQ(out[11].rfind("log-L(X): ", 0), 0u);
  EXPECT_EQ(Lines(out.begin() + 12, out.end()),
            (Lines{"", "Program is running...", "Number of iterations is: 0", "Number of iterations is: 10", "",
                   "Run is completed"}));
  const std::string report = dir.read("report.txt");
  EXPECT_EQ(report.rfind("************** USER-DEFINED SETTINGS **************\n", 0), 0u);
  EXPECT_NE(report.find("A2\tP1\t102, 102      7, 0      \n"), std::string::npos) << report;
}

TEST_F(Cli, OptionValuesAreTheTextsOfTheDialog) {
  Outcome o = runShort({"--seed", "-5", "--delta-p", "-.5", "--delta-m", "1e-3", "--delta-f", "2",
                        "--switches", "101111111111"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string report = dir.read("report.txt");
  EXPECT_NE(report.find("deltap (allele freq) is -0.5\ndeltam (mig rate) is 0.001\ndeltaF (inbreeding) is 2\n"
                        "initial value of idum is -5\n\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("Loci are:"), std::string::npos);  // box 2 off

  o = runShort({"--seed=-2147483648", "--switches", "011111111111"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.read("report.txt").rfind("Loci are:\n", 0), 0u);  // box 1 off
}

TEST_F(Cli, EveryFailureExitsNonZeroWithItsMessageOnStandardError) {
  dir.write("short.txt", "A1 P1 L1 1 2\n% c\nA2 P2 L1 1\n");
  dir.write("one-pop.txt", "A1 P1 L1 1 2\nA2 P1 L1 1 2\n");
  dir.write("no-allele.txt", "A1 P1 L1 1 2\nA1 P1 L2 0 0\nA2 P2 L1 1 1\nA2 P2 L2 00 0\n");
  std::string many;
  for (int i = 1; i <= 6000; ++i) many += "I" + std::to_string(i) + " P" + std::to_string(i % 2) + " L1 1 2\n";
  dir.write("many.txt", many);
  struct Case {
    Lines args;
    std::string message;
    bool reportLine;  // the message is also the report's last line
  };
  const Case cases[] = {
      {{"run", "absent.txt"}, "You haven't opened a file yet.", false},
      {{"run", "."}, "You haven't opened a file yet.", false},
      {{"run", "genotypes.txt", "--seed", " 5"}, "' 5' is not a valid integer value.", false},
      {{"run", "genotypes.txt", "--iterations", "2.5"}, "'2.5' is not a valid integer value.", false},
      {{"run", "genotypes.txt", "--burn-in", "1e6"}, "'1e6' is not a valid integer value.", false},
      {{"run", "genotypes.txt", "--delta-m", "abc"}, "'abc' is not a valid floating point value.", false},
      {{"run", "genotypes.txt", "--delta-f", "0,1"}, "'0,1' is not a valid floating point value.", false},
      {{"run", "genotypes.txt", "--sampling-frequency", "0"}, "The sampling frequency must be at least 1.", false},
      {{"run", "short.txt", "--output", "short.txt"}, "Line 3 of the genotype file has fewer than five fields.",
       false},
      {{"run", "genotypes.txt", "--output", "./genotypes.txt"}, "The report file must not be the genotype file.",
       false},
      {{"run", "genotypes.txt", "--output", "no/such/folder/report"}, "Can't create output file", false},
      {{"run", "one-pop.txt", "--output", "report.txt"}, "The data must hold at least two populations.", true},
      {{"run", "no-allele.txt", "--output", "report.txt"}, "Locus 2 (L2) has no observed allele.", true},
      {{"run", "many.txt", "--output", "report.txt"},
       "The program exited prematurely because the number of individuals exceeds capacity", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    dir.write("report.txt", "earlier\n");
    const Outcome o = cli(c.args);
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(o.err, c.message + "\n");
    // The log lines of the run so far are still on standard output.
    EXPECT_EQ(o.out.rfind("Migrastat+ Inference of Recent Migrations Rates\n", 0), 0u) << o.out;
    EXPECT_EQ(o.out.find("Run is completed"), std::string::npos);
    const Lines report = splitLines(dir.read("report.txt"));
    if (c.reportLine) {
      ASSERT_FALSE(report.empty());
      EXPECT_EQ(report.back(), c.message);
    } else {
      EXPECT_EQ(report, Lines{"earlier"});
    }
  }
  EXPECT_EQ(dir.read("genotypes.txt"), kTwoPops);
}

TEST_F(Cli, HelpNamesEveryOptionAndTheTwelveSwitchCaptions) {
  const Outcome top = cli({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("run"), std::string::npos);

  const Outcome o = cli({"run", "--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* option : {"GENOTYPE_FILE", "--seed", "--iterations", "--sampling-frequency", "--burn-in",
                             "--delta-p", "--delta-m", "--delta-f", "--output", "--switches"})
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
  for (const char* caption : {"User-defined settings",
                              "Genotype and sampling information",
                              "Mean and variance of the posterior probabilities for each allele",
                              "Mean and variance of the posterior probabilities for each inbreeding value",
                              "Individual assignments",
                              "Posterior probabilities for missing data",
                              "Population summaries of individual assignment states",
                              "Mean and variance of the posterior probabilities for the migration rates",
                              "Number of times each proposed change was accepted",
                              "Number of times each frequency falls within 0.05 intervals",
                              "Changes in log likelihood values",
                              "Distribution of log likelihood values when the chain was sampled"})
    EXPECT_NE(o.out.find(caption), std::string::npos) << caption;
  // The defaults are the texts of a new dialog.
  for (const char* shown : {"=10", "=3000000", "=2000", "=999999", "=0.15", "=output", "=111110011001"})
    EXPECT_NE(o.out.find(shown), std::string::npos) << shown;
}

TEST_F(Cli, VersionExitsZero) {
  const Outcome o = cli({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "migrastat-cli 1.2\n");
}

TEST_F(Cli, MalformedSwitchesAndMissingArgumentsAreUsageErrors) {
  const Lines badSwitches[] = {{"--switches", "11111001100"},
                               {"--switches", "1111100110011"},
                               {"--switches", "11111001100x"},
                               {"--switches", "111110011002"},
                               {"--switches="}};
  for (const Lines& extra : badSwitches) {
    Lines args = {"run", "genotypes.txt", "--output", "report.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome o = cli(args);
    EXPECT_EQ(o.status, 2) << extra.back();
    EXPECT_NE(o.err.find("--switches"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("Migrastat+"), std::string::npos) << "no run starts";
    EXPECT_FALSE(dir.exists("report.txt"));
  }
  for (const Lines& args : {Lines{}, Lines{"run"}, Lines{"run", "genotypes.txt", "--no-such-option"},
                            Lines{"run", "genotypes.txt", "--seed"}, Lines{"simulate", "--populations", "x"},
                            Lines{"simulate", "--no-such-option"}, Lines{"no-such-command"}}) {
    const Outcome o = cli(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err, "");
    EXPECT_EQ(o.out.find("Migrastat+"), std::string::npos);
  }
}

}  // namespace
}  // namespace migrastat
