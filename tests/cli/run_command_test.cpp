// The command-line front end as a user meets it: the real program run as a
// child process, its exit status, standard output and standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// Fixture for the command-line tests. GoogleTest builds a new object for each test, so tests do
// not share a dir member. Since the program is started inside that folder, the tests pass plain
// relative names on the command line and read the results back through dir under the same names.
class Cli : public ::testing::Test {
 protected:
  test::ScratchDir dir;

  // Runs before each test body, so genotypes.txt is there for the first command. Tests that need
  // other input write it themselves.
  void SetUp() override { dir.write("genotypes.txt", kTwoPops); }

  // Runs migrastat-cli with the arguments inside the scratch folder.
  Outcome cli(const Lines& args) { return test::runCli(dir.root(), args); }
  // A short run of genotypes.txt into report.txt, with further options.
  Outcome runShort(Lines more = {}) {
    // With 20 iterations and a sampling frequency of 10, the log reports iterations 0 and 10, and
    // only 10 lies past the burn-in of 5. That makes this about the smallest run that still stores
    // a sample and so draws no warning.
    Lines args = {"run", "genotypes.txt",        "--iterations", "20",       "--burn-in",
                  "5",   "--sampling-frequency", "10",           "--output", "report.txt"};
    // The extra options go after the fixed ones. They are meant to be options not already in the
    // list above; a test that needs other iterations or another burn-in builds its own command
    // with cli().
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }
};

TEST_F(Cli, ASuccessfulRunExitsZeroWithTheLogLinesOnStandardOutput) {
  const Outcome o = runShort();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  // Standard output also carries the answer block after "Run is completed"; logLines leaves just
  // the log, so the count and the positions below concern the log alone.
  const Lines out = splitLines(test::logLines(o.out));
  // Fatal on purpose, because the checks below index up to the eighteenth line. The 18 are 3
  // heading lines, 6 about the data, 3 initial likelihoods and 6 for the run itself.
  ASSERT_EQ(out.size(), 18u) << o.out;
  EXPECT_EQ(out[0], "Migrastat+ Inference of Recent Migrations Rates");
  EXPECT_EQ(out[2], "");
  EXPECT_EQ(Lines(out.begin() + 3, out.begin() + 9),
            (Lines{"report.txt", "Locus 1 (L1) has 3 alleles:", "Locus 2 (L2) has 3 alleles:", "",
                   "Analyses of data for 4 individuals and 2 loci.", "There are 2 populations."}));
  // rfind with position 0 can match only at the very start, so comparing it with 0 is a "starts
  // with" test. It is used here since the text goes on with a computed number that the test does
  // not pin.
  EXPECT_EQ(out[9].rfind("Initial log-L(M,t) is ", 0), 0u);
  EXPECT_EQ(out[10].rfind("Initial log-L(X) is ", 0), 0u);
  EXPECT_EQ(out[11].rfind("log-L(X): ", 0), 0u);
  EXPECT_EQ(Lines(out.begin() + 12, out.end()), (Lines{"", "Program is running...", "Number of iterations is: 0",
                                                       "Number of iterations is: 10", "", "Run is completed"}));
  const std::string report = dir.read("report.txt");
  EXPECT_EQ(report.rfind("************** USER-DEFINED SETTINGS **************\n", 0), 0u);
  // The missing allele is echoed as the 0 of the input, and the trailing blanks are part of the
  // expected column layout.
  EXPECT_NE(report.find("A2\tP1\t102, 102      7, 0      \n"), std::string::npos) << report;
}

TEST_F(Cli, OptionValuesAreTheTextsOfTheDialog) {
  // "-5" and "-.5" start with a dash and must still be taken as values, not as option names. The
  // report shows the parsed numbers instead of the typed text: -.5 becomes -0.5 and 1e-3 becomes
  // 0.001. The twelve switch digits stand for the twelve boxes in order, so the 0 in second place
  // turns box 2 off.
  Outcome o = runShort(
      {"--seed", "-5", "--delta-p", "-.5", "--delta-m", "1e-3", "--delta-f", "2", "--switches", "101111111111"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string report = dir.read("report.txt");
  EXPECT_NE(report.find("deltap (allele freq) is -0.5\ndeltam (mig rate) is 0.001\ndeltaF (inbreeding) is 2\n"
                        "initial value of idum is -5\n\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("Loci are:"), std::string::npos);  // box 2 off

  // The smallest 32-bit integer is still a valid seed, here given in the joined --name=value form.
  // This run replaces report.txt, so the check below reads the new report, whose first section is
  // now that of box 2.
  o = runShort({"--seed=-2147483648", "--switches", "011111111111"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.read("report.txt").rfind("Loci are:\n", 0), 0u);  // box 1 off
}

// Every message, warning and exit status of the command line, with the
// command that draws it. A failed run's own message comes first, word for
// word; the cause and what to do follow on the next line.
TEST_F(Cli, EachCommandGivesItsMessagesAndExitStatus) {
  dir.write("short.txt", "A1 P1 L1 1 2\n% c\nA2 P2 L1 1\n");
  dir.write("empty.txt", "% only a comment\n\n");
  dir.write("one-pop.txt", "A1 P1 L1 1 2\nA2 P1 L1 1 2\n");
  // Locus L2 has no usable allele in either individual, once written 0 and once 00, while L1 is
  // complete; the failure is therefore about that one locus.
  dir.write("no-allele.txt", "A1 P1 L1 1 2\nA1 P1 L2 0 0\nA2 P2 L1 1 1\nA2 P2 L2 00 0\n");
  std::string many, pops, loci, alleles;
  // One individual above the limit of 5999. The remainder i % 2 spreads them over P0 and P1, so
  // the run has its two populations and only the number of individuals is too large.
  for (int i = 1; i <= 6000; ++i) many += "I" + std::to_string(i) + " P" + std::to_string(i % 2) + " L1 1 2\n";
  // Each individual has a population of its own, which gives 40 populations against a limit of 19
  // while the single locus and its two alleles stay within bounds.
  for (int i = 1; i <= 40; ++i) pops += "I" + std::to_string(i) + " P" + std::to_string(i) + " L1 1 2\n";
  // Two individuals in two populations, typed at 35 loci: one locus more than the 34 supported.
  for (int l = 1; l <= 35; ++l) loci += "I1 P1 L" + std::to_string(l) + " 1 2\nI2 P2 L" + std::to_string(l) + " 1 2\n";
  // Individual a carries allele a twice, so 41 individuals bring 41 different alleles to L1, one
  // above the limit of 40.
  for (int a = 1; a <= 41; ++a)
    alleles += "I" + std::to_string(a) + " P" + std::to_string(a % 2) + " L1 " + std::to_string(a) + " " +
               std::to_string(a) + "\n";
  dir.write("many.txt", many);
  dir.write("pops.txt", pops);
  dir.write("loci.txt", loci);
  dir.write("alleles.txt", alleles);
  // The same capacities in a GENEPOP file, which the run converts first: the
  // explanation comes from what was read, not from the file read again.
  std::string genepopPops = "Title\nL1\n", genepopLoci = "Title\n", genepopAlleles = "Title\nL1\nPop\n",
              genepopMany = "Title\nL1\nPop\n";
  // In GENEPOP format a "Pop" line opens a population and 0102 is a genotype of the two-digit
  // alleles 01 and 02. Twenty blocks of one individual give 20 populations, one above the limit.
  for (int p = 1; p <= 20; ++p) genepopPops += "Pop\nI" + std::to_string(p) + ", 0102\n";
  // The locus names stand one per line before the first "Pop", and each individual then needs one
  // genotype per name, so the three loops must run to the same 35.
  for (int l = 1; l <= 35; ++l) genepopLoci += "L" + std::to_string(l) + "\n";
  genepopLoci += "Pop\nA,";
  for (int l = 1; l <= 35; ++l) genepopLoci += " 0102";
  genepopLoci += "\nPop\nB,";
  for (int l = 1; l <= 35; ++l) genepopLoci += " 0102";
  genepopLoci += "\n";
  // The codes have three digits per allele, since the zeros are added by hand: 9 becomes 009 and
  // the genotype 009009, 41 becomes 041041. The second "Pop" before individual 21 splits them into
  // populations of 20 and 21.
  for (int a = 1; a <= 41; ++a) {
    if (a == 21) genepopAlleles += "Pop\n";
    const std::string code = (a < 10 ? "00" : "0") + std::to_string(a);
    genepopAlleles += "I" + std::to_string(a) + ", " + code + code + "\n";
  }
  // The "Pop" line placed before individual 3001 divides the 6000 into two populations of 3000, so
  // the population check is met and the individual limit is what stops the run.
  for (int i = 1; i <= 6000; ++i) genepopMany += (i == 3001 ? "Pop\nI" : "I") + std::to_string(i) + ", 0102\n";
  dir.write("pops.gen", genepopPops);
  dir.write("loci.gen", genepopLoci);
  dir.write("alleles.gen", genepopAlleles);
  dir.write("many.gen", genepopMany);
  // Five fields, then more than fills the 255 characters of a piece.
  dir.write("long.txt", kTwoPops + "C1 P1 L1 100 102 " + std::string(300, 'x') + "\n");
  // Common Linux file systems allow 255 bytes in a file name. 250 fits but leaves only five for
  // whatever the temporary name adds, and 300 fails by itself, so the two names draw different
  // explanations.
  const std::string longReport(250, 'r'), tooLongReport(300, 'r');
  // Used both as a genotype file and as a report name, since a folder exists and yet can be
  // neither.
  std::filesystem::create_directory(dir.path("folder"));

  // Starts with a line break because it is joined directly to the end of a one-line message.
  const std::string seeHelp = "\nRun with --help for more information.\n";
  // The middle part shared by the warnings about runs that store no sample; the offending option
  // goes before it and the advice for that case after it.
  const std::string noSample = ": no sample will be stored and every estimate in the report will be 0; ";
  const std::string reportRemedy = "; give --output the name of a file in an existing folder\n";
  // What a case leaves in report.txt, which holds "earlier" before it.
  enum Report { Untouched, EndsWithMessage, Written };
  // One command line and all that is expected of it. The standard error is compared as a whole, so
  // an additional warning or a changed word fails the case. The report member selects which of
  // three checks the loop makes on report.txt.
  struct Case {
    Lines args;
    int status;
    std::string err;  // all of standard error
    Report report;
  };
  // Cases that are to succeed need explicit small numbers, because the defaults shown by the help
  // are 3000000 iterations with a burn-in of 999999.
  const Lines shortRun = {"--iterations", "20", "--burn-in", "5", "--sampling-frequency", "10"};
  // Takes args by value, so it extends its own copy and returns that; shortRun can be reused by
  // many cases.
  const auto with = [](Lines args, const Lines& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // Each entry gives arguments, status, standard error and report state. For the no-sample
  // warnings, count from 0: 30 iterations end at 29, so a burn-in of 20 leaves the nine from 21 to
  // 29, and none is a multiple of 20. With a burn-in of 10, iteration 20 lies in the remaining
  // range and nothing is warned. EndsWithMessage marks failures found after the report was begun;
  // Untouched marks those found before, where an earlier report must survive.
  const Case cases[] = {
      // Runs that fail: status 1.
      // The cause first, then the run's own message.
      {{"run", "absent.txt"},
       1,
       "cannot read genotype file 'absent.txt': No such file or directory\nYou haven't opened a file yet.\n",
       Untouched},
      {{"run", "folder"},
       1,
       "cannot read genotype file 'folder': it is a folder\nYou haven't opened a file yet.\n",
       Untouched},
      {{"run", ""},
       1,
       "cannot read genotype file '': no file name was given\nYou haven't opened a file yet.\n",
       Untouched},
      {{"run", "empty.txt", "--output", "report.txt"},
       1,
       "The data must hold at least two populations.\n'empty.txt' holds no data: no line with individual, "
       "population, locus and two alleles (it is empty or holds only blank and comment lines)\n",
       EndsWithMessage},
      {{"run", "genotypes.txt", "--sampling-frequency", "0"},
       1,
       "The sampling frequency must be at least 1.\ngive --sampling-frequency a whole number of 1 or more, for "
       "example --sampling-frequency 2000\n",
       Untouched},
      {{"run", "short.txt", "--output", "short.txt"},
       1,
       "Line 3 of the genotype file has fewer than five fields.\nin 'short.txt' each line needs individual, "
       "population, locus and two alleles; complete line 3 or make it a comment by starting it with %\n",
       Untouched},
      {{"run", "genotypes.txt", "--output", "./genotypes.txt"},
       1,
       "The report file must not be the genotype file.\n--output './genotypes.txt' names the genotype file "
       "'genotypes.txt': choose another report name\n",
       Untouched},
      {{"run", "genotypes.txt", "--output", "no/such/report.txt"},
       1,
       "Can't create output file\ncannot create report 'no/such/report.txt': the folder 'no/such' does not exist" +
           reportRemedy,
       Untouched},
      {{"run", "long.txt", "--output", "report.txt"},
       1,
       "Line 9 of the genotype file is longer than 255 characters.\nin 'long.txt' the reader takes a line in pieces "
       "of at most 255 characters, and the rest of line 9 after its 255th holds fewer than five fields: shorten its "
       "labels or the text after the fifth field\n",
       Untouched},
      // A name that fits, but not its temporary file's; a name that does not fit.
      {{"run", "genotypes.txt", "--output", longReport},
       1,
       "Can't create output file\ncannot create report '" + longReport +
           "': File name too long (the report is first written to a temporary file beside it, whose name is "
           "longer); give --output a shorter name\n",
       Untouched},
      {{"run", "genotypes.txt", "--output", tooLongReport},
       1,
       "Can't create output file\ncannot create report '" + tooLongReport +
           "': File name too long; give --output a shorter name\n",
       Untouched},
      {{"run", "genotypes.txt", "--output", "folder"},
       1,
       "Can't create output file\ncannot create report 'folder': it is a folder" + reportRemedy,
       Untouched},
      {{"run", "genotypes.txt", "--output", ""},
       1,
       "Can't create output file\ncannot create report '': the name is empty" + reportRemedy,
       Untouched},
      {{"run", "genotypes.txt", "--output", "genotypes.txt/report.txt"},
       1,
       "Can't create output file\ncannot create report 'genotypes.txt/report.txt': 'genotypes.txt' is not a folder" +
           reportRemedy,
       Untouched},
      {{"run", "one-pop.txt", "--output", "report.txt"},
       1,
       "The data must hold at least two populations.\n'one-pop.txt' holds a single population (the second field "
       "of each line): migration rates need two or more\n",
       EndsWithMessage},
      {{"run", "no-allele.txt", "--output", "report.txt"},
       1,
       "Locus 2 (L2) has no observed allele.\nevery genotype of that locus in 'no-allele.txt' is missing (0, 00 or "
       "000): check its allele codes or leave the locus out\n",
       EndsWithMessage},
      {{"run", "many.txt", "--output", "report.txt"},
       1,
       "The program exited prematurely because the number of individuals exceeds capacity\nthe data hold 6000 "
       "individuals; at most 5999 are supported: analyse a subset of the individuals\n",
       EndsWithMessage},
      {{"run", "pops.txt", "--output", "report.txt"},
       1,
       "The program exited prematurely because the number of populations exceeds capacity\nthe data hold 40 "
       "populations; at most 19 are supported: merge populations or analyse a subset\n",
       EndsWithMessage},
      {{"run", "loci.txt", "--output", "report.txt"},
       1,
       "The program exited prematurely because the number of loci exceeds capacity\nthe data hold 35 loci; at "
       "most 34 are supported: analyse a subset of the loci\n",
       EndsWithMessage},
      {{"run", "alleles.txt", "--output", "report.txt"},
       1,
       "The program exited prematurely because the number of alleles at locus 1 exceeds capacity\nlocus 1 (L1) "
       "has 41 alleles; at most 40 are supported: merge rare alleles or leave the locus out\n",
       EndsWithMessage},
      {{"run", "pops.gen", "--output", "report.txt"},
       1,
       "The program exited prematurely because the number of populations exceeds capacity\nthe data hold 20 "
       "populations; at most 19 are supported: merge populations or analyse a subset\n",
       EndsWithMessage},
      {{"run", "loci.gen", "--output", "report.txt"},
       1,
       "The program exited prematurely because the number of loci exceeds capacity\nthe data hold 35 loci; at "
       "most 34 are supported: analyse a subset of the loci\n",
       EndsWithMessage},
      {{"run", "alleles.gen", "--output", "report.txt"},
       1,
       "The program exited prematurely because the number of alleles at locus 1 exceeds capacity\nlocus 1 (L1) "
       "has 41 alleles; at most 40 are supported: merge rare alleles or leave the locus out\n",
       EndsWithMessage},
      {{"run", "many.gen", "--output", "report.txt"},
       1,
       "The program exited prematurely because the number of individuals exceeds capacity\nthe data hold 6000 "
       "individuals; at most 5999 are supported: analyse a subset of the individuals\n",
       EndsWithMessage},
      // Warnings: the run still runs and succeeds.
      {with({"run", "genotypes.txt", "--output", "report.txt"}, {"--iterations", "20", "--burn-in", "20"}), 0,
       "warning: --burn-in 20 is not below --iterations 20" + noSample +
           "choose a burn-in below the iterations, for example --burn-in 6\n",
       Written},
      {{"run", "genotypes.txt", "--output", "report.txt", "--iterations", "-5", "--burn-in", "0"},
       0,
       "warning: --iterations -5 makes no iteration" + noSample + "give a positive number of iterations\n",
       Written},
      {{"run", "genotypes.txt", "--output", "report.txt", "--iterations", "0", "--burn-in", "0"},
       0,
       "warning: --iterations 0 makes no iteration" + noSample + "give a positive number of iterations\n",
       Written},
      {{"run", "genotypes.txt", "--output", "report.txt", "--iterations", "30", "--burn-in", "10",
        "--sampling-frequency", "20"},
       0,
       "",
       Written},  // iteration 20 is sampled
      {{"run", "genotypes.txt", "--output", "report.txt", "--iterations", "30", "--burn-in", "20",
        "--sampling-frequency", "20"},
       0,
       "warning: --sampling-frequency 20 is above the 9 iterations after the burn-in" + noSample +
           "choose a smaller sampling frequency\n",
       Written},
      {with({"run", "genotypes.txt", "--output", "report.txt", "--delta-p", "1.5", "--delta-m", "1", "--delta-f", "0"},
            shortRun),
       0,
       "warning: --delta-p 1.5 is outside the range the help gives (above 0, at most 1): most proposals will fall "
       "out of range and be rejected\nwarning: --delta-f 0 is outside the range the help gives (above 0, at most "
       "1): the chain will not move that parameter\n",
       Written},
      {with({"run", "genotypes.txt", "--output", "report.txt", "--seed", "0"}, shortRun), 0,
       "warning: --seed 0: a seed of 0 or below starts every new run from the stream of seed 1; give each "
       "independent run its own positive seed\n",
       Written},
      // --strict refuses what would warn: a usage error, nothing run.
      {with({"run", "genotypes.txt", "--output", "report.txt", "--seed", "-3", "--strict"}, shortRun), 2,
       "refused (--strict): --seed -3: a seed of 0 or below starts every new run from the stream of seed 1; give "
       "each independent run its own positive seed\n",
       Untouched},
      {with({"run", "genotypes.txt", "--output", "report.txt", "--strict"}, shortRun), 0, "", Written},
      // Usage errors of every subcommand: status 2, CLI11's message.
      {{}, 2, "A subcommand is required\nRun with --help for more information.\n", Untouched},
      {{"run"}, 2, "GENOTYPE_FILE is required\nRun with --help for more information.\n", Untouched},
      {{"run", "genotypes.txt", "--no-such-option"},
       2,
       "--no-such-option is not an option of run" + seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "extra"}, 2, "The following argument was not expected: extra" + seeHelp, Untouched},
      // A value of the wrong syntax: the option, what it takes and what it got; nothing runs.
      {{"run", "genotypes.txt", "--seed", " 5"},
       2,
       "--seed: expected a whole number from -2147483648 to 2147483647 written with digits only (no blanks, point "
       "or exponent), for example --seed 10, got ' 5'" +
           seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--iterations", "abc"},
       2,
       "--iterations: expected a whole number from -2147483648 to 2147483647 written with digits only (no blanks, "
       "point or exponent), for example --iterations 3000000, got 'abc'" +
           seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--burn-in", "1e6"},
       2,
       "--burn-in: expected a whole number from -2147483648 to 2147483647 written with digits only (no blanks, "
       "point or exponent), for example --burn-in 999999, got '1e6'" +
           seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--sampling-frequency", "3000000000"},
       2,
       "--sampling-frequency: expected a whole number from -2147483648 to 2147483647 written with digits only (no "
       "blanks, point or exponent), for example --sampling-frequency 2000, got '3000000000'" +
           seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--delta-m", "abc"},
       2,
       "--delta-m: expected a decimal number written with a point (no blanks or commas), for example --delta-m "
       "0.15, got 'abc'" +
           seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--delta-f", "0,1"},
       2,
       "--delta-f: expected a decimal number written with a point (no blanks or commas), for example --delta-f "
       "0.15, got '0,1'" +
           seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--chains", "abc"},
       2,
       "--chains: expected a whole number from 1 to 10000, got 'abc'" + seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--chains", "2", "--threads", "0"},
       2,
       "--threads: expected a whole number from 1 to 1024, got '0'" + seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--checkpoint", "c", "--stop-after", "-1"},
       2,
       "--stop-after: expected a whole number of 0 or more, got '-1'" + seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--checkpoint", "c", "--checkpoint-every", "soon"},
       2,
       "--checkpoint-every: expected a number, got 'soon'" + seeHelp,
       Untouched},
      // A mistyped option: the nearest one of its command.
      {{"run", "genotypes.txt", "--itrations", "5"},
       2,
       "--itrations is not an option of run: did you mean --iterations?" + seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--chians=4"},
       2,
       "--chians is not an option of run: did you mean --chains?" + seeHelp,
       Untouched},
      {{"diagnose", "t.log", "--burnin-fraction", "0.1"},
       2,
       "--burnin-fraction is not an option of diagnose: did you mean --burn-in-fraction?" + seeHelp,
       Untouched},
      {{"run", "genotypes.txt", "--seed"},
       2,
       "--seed: 1 required TEXT missing\nRun with --help for more information.\n",
       Untouched},
      {{"simulate", "--populations", "x"}, 2, "--populations: expected a whole number, got 'x'" + seeHelp, Untouched},
      {{"simulate", "--seed", "99999999999999999999"},
       2,
       "--seed: 99999999999999999999 is beyond the largest seed: give a whole number from 0 to "
       "18446744073709551615\nRun with --help for more information.\n",
       Untouched},
      {{"simulate", "--migration-file", "absent.txt"},
       2,
       "--migration-file: File does not exist: absent.txt\nRun with --help for more information.\n",
       Untouched},
      {{"no-such-command"}, 2, "A subcommand is required\nRun with --help for more information.\n", Untouched},
      // A simulation that cannot be made: status 1.
      {{"simulate", "--populations", "1"}, 1, "simulate: at least 2 populations are needed (asked for 1)\n", Untouched},
      {{"simulate", "--output", "no/such/sim.txt"},
       1,
       "simulate: cannot create 'no/such/sim.txt': the folder 'no/such' does not exist\n",
       Untouched},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& a : c.args) command += " '" + a + "'";
    // Adds the command to any failure reported in this pass of the loop; without it a failed check
    // would not tell which of the many cases it belongs to. The quotes keep empty arguments and
    // blanks visible.
    SCOPED_TRACE("migrastat-cli" + command);
    // Reset before each case, so that a report left by the previous command cannot satisfy or
    // spoil the checks of this one.
    dir.write("report.txt", "earlier\n");
    const Outcome o = cli(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
    // The status is tested first, which matters for the case with no arguments at all: its status
    // is 2, so args[0] is not evaluated. A failed simulate also has status 1 but prints no run
    // log, hence the second condition.
    const bool ran = c.status == 1 && c.args[0] == "run";
    if (ran || c.report == Written)  // the log lines of the run so far are on standard output
      EXPECT_EQ(o.out.rfind("Migrastat+ Inference of Recent Migrations Rates\n", 0), 0u) << o.out;
    else
      EXPECT_EQ(o.out.find("Migrastat+"), std::string::npos) << o.out;
    // Holds in both directions because the cases with status 0 are all run commands: success must
    // show the closing line and failure must not.
    EXPECT_EQ(o.out.find("Run is completed") != std::string::npos, c.status == 0);
    const Lines report = splitLines(dir.read("report.txt"));
    if (c.report == EndsWithMessage) {
      // back() on an empty vector is undefined, so an empty report has to end the test here.
      ASSERT_FALSE(report.empty());
      // The report closes with the same sentence that opens standard error. Only the text up to
      // the first line break is compared, since the explanation after it goes to standard error
      // alone.
      EXPECT_EQ(report.back() + "\n", c.err.substr(0, c.err.find('\n') + 1));
    } else if (c.report == Untouched) {
      EXPECT_EQ(report, Lines{"earlier"});
    } else {
      // Only the heading is checked, which is enough to show that "earlier" was replaced by a real
      // report; at() throws instead of reading past the end if the file is empty.
      EXPECT_EQ(report.at(0), "************** USER-DEFINED SETTINGS **************");
    }
  }
  // Several cases name the genotype file as their report or as a folder in its path; after all of
  // them its content must be what SetUp wrote.
  EXPECT_EQ(dir.read("genotypes.txt"), kTwoPops);
}

TEST_F(Cli, HelpNamesEveryOptionAndTheTwelveSwitchCaptions) {
  // The exit statuses must be explained in the help of the program and in that of a subcommand, so
  // both texts go through the same checks.
  for (const Lines& help : {Lines{"--help"}, Lines{"simulate", "--help"}}) {
    const Outcome top = cli(help);
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("run"), std::string::npos);
    EXPECT_NE(top.out.find("Exit status: 0 success; 1 a run or command that failed"), std::string::npos) << top.out;
  }

  const Outcome o = cli({"run", "--help"});
  EXPECT_EQ(o.status, 0);
  // Each text is searched for separately and named on failure, so one missing option does not hide
  // the next.
  for (const char* option :
       {"GENOTYPE_FILE", "--seed", "--iterations", "--sampling-frequency", "--burn-in", "--delta-p", "--delta-m",
        "--delta-f", "--output", "--switches", "--strict", "--progress", "--quiet", "Exit status: 0 success; 1 a run"})
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
  // A caption is found only if it stands unbroken in the output; wrapping one over two lines would
  // fail here although all its words are present.
  for (const char* caption :
       {"User-defined settings", "Genotype and sampling information",
        "Mean and variance of the posterior probabilities for each allele",
        "Mean and variance of the posterior probabilities for each inbreeding value", "Individual assignments",
        "Posterior probabilities for missing data", "Population summaries of individual assignment states",
        "Mean and variance of the posterior probabilities for the migration rates",
        "Number of times each proposed change was accepted",
        "Number of times each frequency falls within 0.05 intervals", "Changes in log likelihood values",
        "Distribution of log likelihood values when the chain was sampled"})
    EXPECT_NE(o.out.find(caption), std::string::npos) << caption;
  // The defaults are the texts of a new dialog.
  for (const char* shown : {"=10", "=3000000", "=2000", "=999999", "=0.15", "=output", "=111110011001"})
    EXPECT_NE(o.out.find(shown), std::string::npos) << shown;
}

TEST_F(Cli, VersionExitsZero) {
  // --version has to work after a subcommand too, even one that otherwise insists on an argument,
  // as run does with its genotype file. Comparing the whole output also rules out extra lines.
  for (const Lines& args : {Lines{"--version"}, Lines{"run", "--version"}, Lines{"resume", "--version"},
                            Lines{"diagnose", "--version"}, Lines{"convert", "--version"}}) {
    const Outcome o = cli(args);
    EXPECT_EQ(o.status, 0) << args.front();
    EXPECT_EQ(o.out, "migrastat-cli 1.2\n") << args.front();
  }
}

TEST_F(Cli, MalformedSwitchesAreUsageErrors) {
  // The valid form is exactly twelve characters of 0 or 1. The entries break it by one digit too
  // few, one too many, a letter, the digit 2, and an empty value, which needs the joined form to
  // be written as a single argument.
  const Lines badSwitches[] = {{"--switches", "11111001100"},
                               {"--switches", "1111100110011"},
                               {"--switches", "11111001100x"},
                               {"--switches", "111110011002"},
                               {"--switches="}};
  for (const Lines& extra : badSwitches) {
    Lines args = {"run", "genotypes.txt", "--output", "report.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome o = cli(args);
    // back() names the offending text for both shapes of entry: the separate value, or the single
    // joined argument.
    EXPECT_EQ(o.status, 2) << extra.back();
    EXPECT_NE(o.err.find("--switches"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("Migrastat+"), std::string::npos) << "no run starts";
    // This test writes no report beforehand, so the file can exist only if one of the refused
    // commands created it.
    EXPECT_FALSE(dir.exists("report.txt"));
  }
}

TEST_F(Cli, QuietLeavesOutOnlyThePerPeriodLines) {
  const Lines args = {"run", "genotypes.txt",        "--iterations", "100",      "--burn-in",
                      "5",   "--sampling-frequency", "10",           "--output", "report.txt"};
  const Outcome loud = cli(args);
  // Read now, because the quiet run writes to the same name and would replace it.
  const std::string loudReport = dir.read("report.txt");
  Lines quietArgs = args;
  quietArgs.push_back("--quiet");
  const Outcome quiet = cli(quietArgs);
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  Lines expected;
  for (const std::string& line : splitLines(loud.out))
    if (line.rfind("Number of iterations is: ", 0) != 0) expected.push_back(line);
  EXPECT_EQ(expected.size(), splitLines(loud.out).size() - 10);
  EXPECT_EQ(splitLines(quiet.out), expected);
  // Both runs use the same default seed, so the chain and hence the whole report must be
  // identical; silencing the log may not disturb the random stream.
  EXPECT_EQ(dir.read("report.txt"), loudReport);
  EXPECT_NE(test::answerBlock(quiet.out), "") << "the answer stays";
}

// After "Run is completed": the report, the tables beside it, the matrix with
// the rows "from" and the columns "into" holding the tables' numbers, and the
// verdict of one run.
TEST_F(Cli, ARunEndsWithItsAnswerAndWritesTheTablesBesideTheReport) {
  const Outcome o = cli({"run", "genotypes.txt", "--iterations", "200", "--burn-in", "20", "--sampling-frequency", "5",
                         "--output", "report.txt"});
  ASSERT_EQ(o.status, 0) << o.err;
  const Lines answer = splitLines(test::answerBlock(o.out));
  // With the legend of the bound's mark when a rate has it.
  ASSERT_EQ(answer.size(), answer.size() == 11 ? 11u : 9u) << o.out;
  EXPECT_EQ(Lines(answer.begin(), answer.begin() + 6),
            (Lines{"", "== Answer ==", "Report: report.txt", "Tables: report.migration.tsv, report.assignments.tsv",
                   "Migration rates, mean [95% interval], from the row's population into the column's:",
                   "         into P1                into P2"}));
  // The cells are the table's numbers, row by row.
  std::map<std::string, std::string> cell;
  const Lines table = splitLines(dir.read("report.migration.tsv"));
  // One heading and one line for each of the 2 x 2 pairs of populations, including the pairs of a
  // population with itself.
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0], "from\tinto\tmean\tsd\tlower_2.5\tupper_97.5");
  for (std::size_t k = 1; k < table.size(); ++k) {
    char from[8], into[8];
    double mean, sd, lower, upper;
    // %7s leaves room for the terminating zero in the eight-character buffers. All six fields must
    // be read, otherwise the numbers used below would be uninitialised.
    ASSERT_EQ(std::sscanf(table[k].c_str(), "%7s %7s %lf %lf %lf %lf", from, into, &mean, &sd, &lower, &upper), 6);
    char text[64];
    // Rebuilds the cell from the table with three decimals. The mark applies only on the diagonal,
    // where a population meets itself, and only if the lower limit is at most 2/3 + 0.01, about
    // 0.677: a lower limit of 0.670 is marked, one of 0.680 is not.
    std::snprintf(text, sizeof text, "%.3f [%.3f, %.3f]%s", mean, lower, upper,
                  std::string(from) == into && lower <= 2.0 / 3 + 0.01 ? "!" : "");
    // The key is the two names joined, "P1P2" for the rate from P1 into P2; the order matters
    // because the matrix is not symmetric.
    cell[std::string(from) + into] = text;
  }
  // Builds a row as the answer prints it, with the first cell padded to 23 characters. "0.900
  // [0.800, 0.980]" has 20, so three blanks follow; with the mark it has 21 and two follow, which
  // keeps the second column in place.
  const auto row = [&](const char* from) {
    const std::string a = cell[std::string(from) + "P1"], b = cell[std::string(from) + "P2"];
    return std::string("from ") + from + "  " + a + std::string(23 - a.size(), ' ') + b;
  };
  // Compares only as many characters as the expected row has, so anything after the last cell is
  // left open.
  EXPECT_EQ(answer[6].substr(0, row("P1").size()), row("P1"));
  EXPECT_EQ(answer[7].substr(0, row("P2").size()), row("P2"));
  if (answer.size() == 11) EXPECT_EQ(answer[8].rfind("! a non-migrant rate whose 95% interval", 0), 0u) << answer[8];
  EXPECT_EQ(answer.back().rfind("Verdict: a single run cannot show convergence (compare several: --chains 4); ", 0), 0u)
      << answer.back();
  EXPECT_TRUE(dir.exists("report.assignments.tsv"));
  // A table that would be the genotype file is refused before the run.
  dir.write("g.migration.tsv", kTwoPops);
  // The table names come from the report name with its extension removed: g.txt leads to
  // g.migration.tsv, the very file being read. It counts as a usage error, and the missing g.txt
  // shows that no report was begun.
  const Outcome clash = cli({"run", "g.migration.tsv", "--output", "g.txt"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_EQ(clash.err, "The table g.migration.tsv would be the genotype file; choose another --output or --results.\n");
  EXPECT_FALSE(dir.exists("g.txt"));
}

// Not on a terminal, --progress asks for plain lines: every tenth of the run
// and the end, each with the iterations done, the percentage and the time left.
TEST_F(Cli, ProgressGivesPlainLinesWhenStandardErrorIsNotATerminal) {
  const Outcome o = cli({"run", "genotypes.txt", "--iterations", "2000", "--burn-in", "500", "--sampling-frequency",
                         "100", "--output", "report.txt", "--progress", "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;
  const Lines lines = splitLines(o.err);
  // One line for each tenth of the 2000 iterations, the last of them being the end of the run.
  // With nothing else expected on standard error, a warning would also break this count.
  ASSERT_EQ(lines.size(), 10u) << o.err;
  // Starts below zero so that any first count passes; from then on each line must report more
  // iterations than the one before.
  long previous = -1;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ASSERT_EQ(line.rfind("progress: ", 0), 0u);
    // "progress: " has ten characters, so the number begins at position 10, and stol stops at the
    // slash that follows it.
    const long done = std::stol(line.substr(10));
    EXPECT_GT(done, previous);
    previous = done;
    EXPECT_NE(line.find("/2000 iterations  "), std::string::npos);
    // The phase must match the count on the same line: 400 of 2000 is still burn-in with a limit
    // of 500, 600 is sampling.
    EXPECT_NE(line.find(done < 500 ? "  burn-in   elapsed " : "  sampling  elapsed "), std::string::npos);
    EXPECT_NE(line.find(" left "), std::string::npos);
    EXPECT_NE(line.find(" it/s"), std::string::npos);
  }
  EXPECT_EQ(lines.back().rfind("progress: 2000/2000 iterations  100.0%  sampling  elapsed ", 0), 0u);
  EXPECT_NE(lines.back().find("  left 0:00:00  "), std::string::npos);
}

// A log line reaches a pipe when it is written, not when a block is full or
// the run ends: the lines up to "Program is running..." are read while a long
// run (with no per-period lines) is still going.
TEST_F(Cli, TheProgressAfterAResumeCountsTheWholeRun) {
  // The run is halted halfway and inside its burn-in, so that the resumed part still has to cross
  // from burn-in to sampling.
  const Outcome stopped =
      cli({"run", "genotypes.txt", "--iterations", "2000", "--burn-in", "1500", "--sampling-frequency", "100",
           "--output", "report.txt", "--checkpoint", "run.ckpt", "--stop-after", "1000", "--quiet"});
  // A deliberate stop has a status of its own, apart from success, failure and usage errors. It
  // must be right before the next command can rely on the checkpoint.
  ASSERT_EQ(stopped.status, 4) << stopped.err;
  EXPECT_NE(stopped.err.find("Run is stopped after 1000 of 2000 iterations"), std::string::npos) << stopped.err;
  // Only the checkpoint is named; the genotype file, the report name and the iteration numbers are
  // not given again.
  const Outcome resumed = cli({"resume", "run.ckpt", "--progress", "--quiet"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  const Lines lines = splitLines(resumed.err);
  // The tenths from 60% on, and the end.
  ASSERT_EQ(lines.size(), 5u) << resumed.err;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const long done = std::stol(line.substr(10));
    // Counts continue from the 1000 already done. Had they restarted at zero, the first tenths
    // would lie below this bound.
    EXPECT_GE(done, 1100);
    EXPECT_NE(line.find("/2000 iterations  "), std::string::npos);
    // The burn-in of the run, not of the part resumed.
    EXPECT_NE(line.find(done < 1500 ? "  burn-in   elapsed " : "  sampling  elapsed "), std::string::npos);
  }
  EXPECT_EQ(lines.back().rfind("progress: 2000/2000 iterations  100.0%  sampling  elapsed ", 0), 0u);
}

TEST_F(Cli, StandardOutputIsLineBufferedIntoAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string cliPath = MIGRASTAT_CLI_PATH;
  // Two billion iterations keep the child busy for as long as the parent reads, so text that
  // arrives was sent during the run and not flushed at its end. The number stays below the largest
  // accepted value, 2147483647.
  const std::vector<std::string> args = {cliPath,     "run", "genotypes.txt", "--iterations", "2000000000",
                                         "--burn-in", "5",   "--output",      "report.txt",   "--quiet"};
  std::vector<char*> argv;
  // execv wants an array of char pointers closed by a null pointer. The pointers refer to the
  // strings in args, so args must stay alive and unchanged until the call; the const_cast only
  // suits the signature, as execv does not write to them.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // Runs in the child. It changes folder first so that the relative names resolve there; a
  // relative program path would be looked up from there as well. It leaves through _exit because a
  // normal exit would run the test program's own exit handlers and flush buffers copied by the
  // fork.
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.root().c_str()) != 0) _exit(126);
    dup2(fds[1], STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(fds[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent has to give up its copy of the write end; otherwise the pipe would stay open after
  // the child's death and read would wait instead of reporting the end.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  pollfd readable{fds[0], POLLIN, 0};
  // Waits up to 20 seconds for each new piece and stops as soon as the wanted line is complete.
  // Text is collected in out because a line may arrive split over two reads. On a timeout poll
  // returns 0, the loop ends, and the checks after the cleanup fail with what did arrive.
  while (out.find("Program is running...\n") == std::string::npos && poll(&readable, 1, 20000) == 1) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  // With WNOHANG, 0 means the child exists and has not ended. The check is not fatal, so the kill
  // and the close below are still carried out if it fails.
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the run is still going";
  // The run would go on for a long time by itself. The waiting call after the kill collects the
  // child, so no zombie process is left.
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  close(fds[0]);
  EXPECT_NE(out.find("log-L(X): "), std::string::npos) << out;
  EXPECT_NE(out.find("Program is running...\n"), std::string::npos) << out;
}

// On a terminal one line redraws itself on standard error: percentage, time
// elapsed and left, the rate; it ends with the loop, before the last log lines.
// Runs migrastat-cli in folder on a pseudo-terminal of the given width (0:
// the terminal's width unknown); what the terminal received and the states the
// progress line was redrawn with, each started by a carriage return and ended
// by clearing the rest of the line.
struct Screen {
  // Stays -1 if the process could not be started or was ended by a signal, so it cannot be
  // mistaken for an exit status.
  int status = -1;
  std::string text;
  Lines states;
};
// Starts the program with a pseudo-terminal as its input, output and error, collects everything it
// shows until it ends, then cuts the progress states out of that text. Since both output streams
// share the terminal, log lines and progress appear in text in the order they were written.
Screen runOnTerminal(const std::filesystem::path& folder, const Lines& arguments, unsigned short width) {
  std::vector<std::string> args = {MIGRASTAT_CLI_PATH};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = width;
  int master = -1;
  Screen screen;
  // The child gets the terminal side as its three standard streams, with the given size already
  // set, and the parent keeps master to read from. The size has to be passed here so that it is
  // known before the program looks at it.
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return screen;
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  char buffer[4096];
  // Reads to the end before waiting, because a child whose terminal buffer is full would block
  // while the parent waited for it. On Linux the read fails once the last user of the terminal
  // side is gone, so an error is the usual end here and not a problem to report.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    screen.text.append(buffer, static_cast<std::size_t>(n));
  close(master);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) screen.status = WEXITSTATUS(status);
  const std::string& t = screen.text;
  for (std::size_t at = t.find('\r'); at != std::string::npos; at = t.find('\r', at + 1)) {
    const std::size_t end = t.find("\033[K", at);
    // Accepts a carriage return only if the clearing sequence comes before the next one and some
    // text lies between. The terminal turns each line break into a carriage return and a line
    // feed, so ordinary log lines contain carriage returns too, and those are passed over. For the
    // last state no further return may exist; npos is larger than any position, so it still
    // counts.
    if (end != std::string::npos && t.find('\r', at + 1) > end && end > at + 1)
      screen.states.push_back(t.substr(at + 1, end - at - 1));
  }
  return screen;
}

TEST_F(Cli, OnATerminalOneProgressLineRedrawsItself) {
  // A long run with only one possible sampling point, so that the line is redrawn several times
  // between start and end. --progress is not given: on a terminal the line appears without being
  // asked for.
  const Screen terminal = runOnTerminal(dir.root(),
                                        {"run", "genotypes.txt", "--iterations", "1200000", "--burn-in", "400000",
                                         "--sampling-frequency", "1000000", "--output", "report.txt", "--quiet"},
                                        0);
  const std::string& screen = terminal.text;
  const Lines& states = terminal.states;
  EXPECT_EQ(terminal.status, 0) << screen;
  ASSERT_GE(states.size(), 3u) << screen;
  // The first state is drawn before any iteration is done. No rate can be computed then, so the
  // time left and the rate are dashes.
  EXPECT_EQ(states.front(), "0/1200000 iterations    0.0%  burn-in   elapsed 0:00:00  left --:--:--  -- it/s");
  bool midway = false;
  for (const std::string& state : states) {
    SCOPED_TRACE(state);
    // "iterations" has ten letters, so the number begins after them; stod skips the leading blanks
    // and stops at the percent sign.
    const double percent = std::stod(state.substr(state.find("iterations") + 10));
    const std::size_t left = state.find("  left ");
    ASSERT_NE(left, std::string::npos);
    if (percent > 0 && percent < 100) {
      midway = true;
      EXPECT_NE(state.find("% "), std::string::npos);
      // "  left " is seven characters long, so this is the first character of the time, which must
      // be a digit and not the dash of the opening state. The cast is needed because isdigit is
      // undefined for negative char values.
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(state[left + 7]))) << "a time left";
      EXPECT_NE(state.find(" it/s"), std::string::npos);
    }
  }
  // Without this the checks inside the condition could be skipped altogether, for instance when
  // only the first and the last state were drawn.
  EXPECT_TRUE(midway) << screen;
  EXPECT_EQ(states.back().rfind("1200000/1200000 iterations  100.0%  sampling  elapsed ", 0), 0u);
  // The last state stays on its own line; the closing log lines follow it.
  const std::size_t last = screen.rfind("1200000/1200000 iterations");
  // Searches from the final state onwards. The first line break ends the progress line, the second
  // is the blank line of the log, and each appears as \r\n because the terminal adds the carriage
  // return.
  EXPECT_NE(screen.find("\033[K\r\n\r\nRun is completed\r\n", last), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Number of iterations is"), std::string::npos);
}

TEST_F(Cli, TheProgressLineIsCutToTheTerminalsWidth) {
  const Screen narrow = runOnTerminal(dir.root(),
                                      {"run", "genotypes.txt", "--iterations", "1000", "--burn-in", "100",
                                       "--sampling-frequency", "100", "--output", "report.txt"},
                                      40);
  EXPECT_EQ(narrow.status, 0) << narrow.text;
  ASSERT_GE(narrow.states.size(), 2u) << narrow.text;
  // One column less than the width of 40. Text that reached the last column could wrap to a new
  // line, and a carriage return would then no longer lead back to the start of the state.
  for (const std::string& state : narrow.states) EXPECT_EQ(state.size(), 39u) << state;
  // The uncut text is shortened in the same way: 30 characters up to the phase, eight for
  // "sampling" and one of the two blanks after it make 39, so the elapsed time is not shown at
  // all.
  EXPECT_EQ(narrow.states.back(), std::string("1000/1000 iterations  100.0%  sampling  elap").substr(0, 39));
}

TEST_F(Cli, HeatedRunsNameTheirLadderAndEndTheLogWithTheSwaps) {
  // The baseline: an ordinary run must not mention heating in its report, log or trace.
  const Outcome plain = runShort({"--trace", "plain.trace"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string plainReport = dir.read("report.txt");
  EXPECT_EQ(plainReport.find("heated"), std::string::npos);
  EXPECT_EQ(plain.out.find("Swaps"), std::string::npos);
  EXPECT_EQ(dir.read("plain.trace").find("heated"), std::string::npos);

  const Outcome o =
      runShort({"--heated", "3", "--heat-lambda", "0.1", "--swap-interval", "4", "--trace", "heated.trace"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The inverse temperatures follow 1 / (1 + k x lambda) for chain k = 0, 1, 2. With lambda 0.1
  // that is 1, 1/1.1 = 0.909091 and 1/1.2 = 0.833333. The same sentence is expected in the report
  // and in the trace.
  const std::string ladder = "3 chains, inverse temperatures 1, 0.909091, 0.833333, a swap proposed every 4 iterations";
  EXPECT_NE(dir.read("report.txt").find("initial value of idum is 10\nheated chains: " + ladder + "\n\n"),
            std::string::npos);
  EXPECT_NE(dir.read("heated.trace").find("# heated: " + ladder + "\n"), std::string::npos);
  const Lines out = splitLines(test::logLines(o.out));
  ASSERT_GE(out.size(), 3u);
  // Positions are counted from the end, since the closing lines are fixed relative to the last
  // one: swaps, a blank line, then "Run is completed".
  EXPECT_EQ(out[out.size() - 1], "Run is completed");
  EXPECT_EQ(out[out.size() - 2], "");
  // 20 iterations: swaps after iterations 3, 7, ..., 19, one pair each.
  EXPECT_TRUE(out[out.size() - 3].rfind("Swaps of the heated chains accepted: 1 and 0.909091 ", 0) == 0)
      << out[out.size() - 3];
  EXPECT_NE(out[out.size() - 3].find(" of "), std::string::npos);

  // Without --heat-lambda, lambda is 4 / sqrt(4 individuals x 2 loci) = sqrt(2).
  ASSERT_EQ(runShort({"--heated", "2"}).status, 0);
  // For the second chain the rule gives 1 / (1 + 1.414214) = 0.414214. The expected text also
  // fixes the default swap interval of 100.
  EXPECT_NE(dir.read("report.txt")
                .find("heated chains: 2 chains, inverse temperatures 1, 0.414214, a swap proposed "
                      "every 100 iterations"),
            std::string::npos);
}

// --joint-every names itself in the report's settings, ends the log with the
// joint moves accepted and puts them in the results; without it, nothing of
// it anywhere.
TEST_F(Cli, JointMovesAreNamedInTheSettingsTheLogAndTheResults) {
  const Outcome plain = runShort({"--results", "plain.json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(dir.read("report.txt").find("joint"), std::string::npos);
  EXPECT_EQ(plain.out.find("Joint"), std::string::npos);
  EXPECT_EQ(dir.read("plain.json").find("joint"), std::string::npos);

  const Outcome o = runShort({"--joint-every", "2", "--results", "joint.json"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The line has to follow the seed directly, so its place in the settings is tested along with
  // its wording.
  EXPECT_NE(dir.read("report.txt").find("initial value of idum is 10\njoint moves: one after every 2 iterations\n"),
            std::string::npos);
  const Lines out = splitLines(test::logLines(o.out));
  ASSERT_GE(out.size(), 3u);
  // 20 iterations: a joint move after every second, 10 in all.
  EXPECT_TRUE(out[out.size() - 3].rfind("Joint moves accepted: absorb ", 0) == 0) << out[out.size() - 3];
  const std::string json = dir.read("joint.json");
  EXPECT_NE(json.find("\"jointMoves\""), std::string::npos);
  EXPECT_NE(json.find("\"every\": 2"), std::string::npos);

  // A number below the smallest interval and a text that is no number must both be refused as
  // usage errors, with status 2.
  for (const Lines& args : {Lines{"--joint-every", "0"}, Lines{"--joint-every", "abc"}}) {
    const Outcome bad = runShort(args);
    EXPECT_EQ(bad.status, 2) << args[1] << ": " << bad.err;
  }
}

// --redraw-every as --joint-every: in the settings, the log's last lines and
// the results, by population; nothing of it without.
TEST_F(Cli, RedrawMovesAreNamedInTheSettingsTheLogAndTheResults) {
  const Outcome plain = runShort({"--results", "plain.json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(dir.read("report.txt").find("redraw"), std::string::npos);
  EXPECT_EQ(plain.out.find("Redraw"), std::string::npos);
  EXPECT_EQ(dir.read("plain.json").find("redraw"), std::string::npos);

  // An interval of 4 differs from the 2 of the joint moves and divides 20 evenly, which gives the
  // exact total of 5 checked below.
  const Outcome o = runShort({"--redraw-every", "4", "--results", "redraw.json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(dir.read("report.txt").find("initial value of idum is 10\nredraw moves: one after every 4 iterations\n"),
            std::string::npos);
  const Lines out = splitLines(test::logLines(o.out));
  ASSERT_GE(out.size(), 3u);
  // The line is the third from the end, before the blank line and "Run is completed", the place
  // the other optional moves use in their own runs.
  EXPECT_TRUE(out[out.size() - 3].rfind("Redraw moves accepted: ", 0) == 0) << out[out.size() - 3];
  // 20 iterations: a redraw after every fourth, 5 in all.
  EXPECT_NE(out[out.size() - 3].find(" of 5)"), std::string::npos) << out[out.size() - 3];
  const std::string json = dir.read("redraw.json");
  EXPECT_NE(json.find("\"redrawMoves\""), std::string::npos);
  EXPECT_NE(json.find("\"every\": 4"), std::string::npos);

  for (const Lines& args : {Lines{"--redraw-every", "0"}, Lines{"--redraw-every", "abc"}}) {
    const Outcome bad = runShort(args);
    EXPECT_EQ(bad.status, 2) << args[1] << ": " << bad.err;
  }
}

// --allele-sweep names itself in the report's settings and the results,
// whose allele-frequency proposals are the iterations times the loci (2 here);
// a run whose proposals would pass 2^31 - 1 is refused before its report.
TEST_F(Cli, TheAlleleSweepIsNamedInTheSettingsAndCountsAProposalPerLocus) {
  const Outcome plain = runShort({"--results", "plain.json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(dir.read("report.txt").find("allele frequencies:"), std::string::npos);
  EXPECT_EQ(dir.read("plain.json").find("alleleSweep"), std::string::npos);

  const Outcome o = runShort({"--allele-sweep", "--results", "sweep.json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(dir.read("report.txt")
                .find("initial value of idum is 10\n"
                      "allele frequencies: one proposal at each locus every iteration\n"),
            std::string::npos);
  const std::string json = dir.read("sweep.json");
  EXPECT_NE(json.find("\"alleleSweep\": true"), std::string::npos);
  const std::size_t at = json.find("\"alleleFrequencies\": {");
  ASSERT_NE(at, std::string::npos);
  // The search starts at the allele-frequency entry, so an equal count in an earlier part of the
  // file cannot match. 20 iterations at 2 loci make 40 proposals; without the sweep's
  // multiplication by loci the number would not be 40.
  EXPECT_NE(json.find("\"proposed\":40,", at), std::string::npos) << json.substr(at, 120);

  // A known text in place of the report, so that the refusal can be shown to leave an existing
  // file as it was.
  dir.write("report.txt", "earlier");
  // 1073741824 iterations at 2 loci make 2147483648 proposals, one more than 2^31 - 1, so this is
  // the smallest number of iterations refused for this file. The iteration count alone is a valid
  // value, so the status is 1 and not that of a usage error.
  const Outcome big = cli({"run", "genotypes.txt", "--iterations", "1073741824", "--burn-in", "5", "--output",
                           "report.txt", "--allele-sweep"});
  EXPECT_EQ(big.status, 1);
  EXPECT_NE(big.err.find("The allele-frequency sweep makes a proposal at each of the 2 loci every iteration: "
                         "1073741824 iterations would make more than 2147483647 of them."),
            std::string::npos)
      << big.err;
  EXPECT_EQ(dir.read("report.txt"), "earlier");
}

// --sample-start names itself in the report's settings and changes the
// start's frequencies only: the initial log-likelihood of the ancestries is
// that of the plain run, the genotypes' is not; with heated companions too.
TEST_F(Cli, TheSampleStartIsNamedInTheSettingsAndChangesOnlyTheFrequencies) {
  // Returns the log text from the given label to the end of its line, number included, or an empty
  // string if the label is absent. Comparing two results therefore compares the printed values.
  auto initial = [](const Outcome& o, const std::string& what) {
    const std::string out = test::logLines(o.out);
    const std::size_t at = out.find(what);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  const Outcome plain = runShort();
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(dir.read("report.txt").find("start at each population"), std::string::npos);
  // The second set adds a heated companion: the value printed for the start must follow the same
  // rule with several chains as with one.
  for (const Lines& more : {Lines{"--sample-start"}, Lines{"--sample-start", "--heated", "2"}}) {
    const Outcome o = runShort(more);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(dir.read("report.txt").find("allele frequencies start at each population's sample frequencies\n"),
              std::string::npos);
    // Both runs start from the same seed, so equal values here show that choosing other starting
    // frequencies left the rest of the starting state as it was. The next check shows that the
    // frequencies did change, since the genotype likelihood depends on them.
    EXPECT_EQ(initial(o, "Initial log-L(M,t) is "), initial(plain, "Initial log-L(M,t) is "));
    EXPECT_NE(initial(o, "Initial log-L(X) is "), initial(plain, "Initial log-L(X) is "));
  }
}

TEST_F(Cli, HeatedOptionsOutOfRangeOrAloneAreUsageErrors) {
  // 1 and 65 chains are both refused, while other tests run with 2 and 3. The next two entries
  // give a heating option without --heated, which would have nothing to act on, and the last two
  // combine a valid --heated with an interval of 0 or a negative lambda.
  for (const Lines& args :
       {Lines{"--heated", "1"}, Lines{"--heated", "65"}, Lines{"--heat-lambda", "0.2"}, Lines{"--swap-interval", "5"},
        Lines{"--heated", "3", "--swap-interval", "0"}, Lines{"--heated", "3", "--heat-lambda", "-1"}}) {
    const Outcome o = runShort(args);
    EXPECT_EQ(o.status, 2) << args[0] << " " << args[1] << ": " << o.err;
  }
}

}  // namespace
}  // namespace migrastat
