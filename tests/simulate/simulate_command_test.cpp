/*
 * Tests the simulate command from outside: each test runs the command-line program in its own
 * scratch folder and checks the exit status, the two output streams and the files left behind.
 * Files written by one command feed later ones in the same test, such as a run or a conversion, so
 * the order of calls within a test matters. Seeds are given wherever contents are compared, and
 * the expected counts follow from the options passed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/genotype_reader.h"
#include "support/program_run.h"

namespace migrastat::simulate {
namespace {

using Outcome = test::CliOutcome;

// migrastat-cli with the blank-separated arguments, run in the scratch folder.
Outcome cli(const test::ScratchDir& dir, const std::string& arguments) {
  // Splits on whitespace with no quoting, so a single argument cannot contain a blank.
  std::vector<std::string> words;
  std::istringstream in(arguments);
  for (std::string word; in >> word;) words.push_back(word);
  return test::runCli(dir.root(), words);
}

TEST(SimulateCommand, HelpDocumentsEveryOption) {
  test::ScratchDir dir;
  const Outcome o = cli(dir, "simulate --help");
  EXPECT_EQ(o.status, 0);
  // The blank after --migration matters: without it the text --migration-file alone would satisfy
  // the check.
  for (const char* option : {"--populations", "--individuals", "--loci", "--alleles", "--migration ",
                             "--migration-file", "--inbreeding", "--fst", "--missing", "--seed", "--output", "--truth",
                             "--from-prior", "--vcf", "--pop-map", "--beyond-capacity"})
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
  EXPECT_NE(o.out.find("1 - 3 * (sum of the rates into j)"), std::string::npos);
}

TEST(SimulateCommand, WritesTheFileAndItsTruthBesideIt) {
  test::ScratchDir dir;
  // With no --truth given, the name of the truth file is derived from the output: data.txt gives
  // data.truth.json. The total of 15 is 4 + 5 + 6.
  const Outcome o = cli(dir,
                        "simulate --populations 3 --individuals 4,5,6 --loci 3 --alleles 4 --seed 9 "
                        "--output data.txt");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("Wrote 15 individuals of 3 populations at 3 loci to data.txt"), std::string::npos) << o.out;
  const std::string genotypes = test::ScratchDir::readFile(dir.path("data.txt"));
  const std::string truth = test::ScratchDir::readFile(dir.path("data.truth.json"));
  EXPECT_NE(genotypes.find("%   data.truth.json\n"), std::string::npos);
  EXPECT_NE(genotypes.find("%   --individuals 4,5,6\n%   --loci 3\n%   --alleles 4\n"), std::string::npos) << genotypes;
  EXPECT_NE(truth.find("\"genotypeFile\": \"data.txt\""), std::string::npos);
  EXPECT_NE(truth.find("\"individualsPerPopulation\": [4, 5, 6]"), std::string::npos);

  // The same options give the same bytes.
  ASSERT_EQ(cli(dir,
                "simulate --populations 3 --individuals 4,5,6 --loci 3 --alleles 4 --seed 9 "
                "--output again.txt --truth again.json")
                .status,
            0);
  std::string again = test::ScratchDir::readFile(dir.path("again.txt"));
  const std::string truthAgain = test::ScratchDir::readFile(dir.path("again.json"));
  // Only the comment naming the truth file differs.
  const auto at = again.find("again.json");
  ASSERT_NE(at, std::string::npos);
  // 10 is the length of again.json. After the swap the two genotype files must agree byte for
  // byte.
  again.replace(at, 10, "data.truth.json");
  EXPECT_EQ(again, genotypes);
  // Searching from index 2 passes the newline after the opening brace and stops at the end of the
  // next line, which keeps the genotype file's own name out of the comparison.
  EXPECT_EQ(truthAgain.substr(truthAgain.find('\n', 2)), truth.substr(truth.find('\n', 2)));
}

TEST(SimulateCommand, FromPriorDrawsTheParametersAndRefusesTheOptionsThatWouldSetThem) {
  test::ScratchDir dir;
  const Outcome o = cli(dir,
                        "simulate --from-prior --populations 3 --individuals 6 --loci 2 --alleles 3 "
                        "--missing 0.1 --seed 4 --output prior.txt");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string genotypes = test::ScratchDir::readFile(dir.path("prior.txt"));
  const std::string truth = test::ScratchDir::readFile(dir.path("prior.truth.json"));
  EXPECT_NE(genotypes.find("%   --from-prior --populations 3\n"), std::string::npos) << genotypes;
  EXPECT_NE(genotypes.find("%   --missing 0.1 --seed 4\n"), std::string::npos) << genotypes;
  EXPECT_NE(truth.find("\"drawnFrom\": \"prior\""), std::string::npos) << truth;
  // prior.txt was written above, so --migration-file names an existing file and the refusal comes
  // from the combination of options, not from a path that cannot be opened.
  for (const char* setter : {"--migration 0.01", "--migration-file prior.txt", "--inbreeding 0.1", "--fst 0.2"}) {
    const Outcome refused = cli(dir, std::string("simulate --from-prior --output x.txt ") + setter);
    EXPECT_EQ(refused.status, 2) << setter;
    EXPECT_NE(refused.err.find("excludes"), std::string::npos) << refused.err;
  }
}

// The file a simulation writes is read by a run with the counts asked for.
TEST(SimulateCommand, ARunReadsTheSimulatedCounts) {
  // One value for --individuals applies to all populations, so 4 x 12 gives the 48 expected below,
  // while --inbreeding lists one value per population.
  test::ScratchDir dir;
  ASSERT_EQ(cli(dir,
                "simulate --populations 4 --individuals 12 --loci 5 --alleles 3 --fst 0.05 --missing 0.1 "
                "--inbreeding 0,0.2,0,0.1 --seed 4 --output sim.txt")
                .status,
            0);
  // The chain is kept very short because only the counts printed for the data are checked, not the
  // estimates.
  const Outcome run = cli(dir, "run sim.txt --iterations 200 --burn-in 100 --sampling-frequency 10 --output rep.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Analyses of data for 48 individuals and 5 loci."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("There are 4 populations."), std::string::npos);
  for (int l = 1; l <= 5; ++l)
    EXPECT_NE(run.out.find("Locus " + std::to_string(l) + " (Loc" + std::to_string(l) + ") has 3 alleles:"),
              std::string::npos)
        << run.out;
}

// A simulated VCF: bcftools takes it as it is, and our reader converts it
// (and bcftools' BCF of it) to the individuals, populations and loci asked for.
TEST(SimulateCommand, VcfAndItsMapAreReadBackByBcftoolsAndByConvert) {
  test::ScratchDir dir;
  // Without --output the three files take their default names, which the checks below and the
  // later commands rely on.
  const Outcome o = cli(dir,
                        "simulate --vcf --populations 3 --individuals 4,5,3 --loci 6 --alleles 2 --missing 0.2 "
                        "--seed 5");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("Wrote 12 individuals of 3 populations at 6 loci to simulated.vcf ("), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("population map in simulated.popmap; true values in simulated.truth.json"), std::string::npos);
  const std::string vcf = test::ScratchDir::readFile(dir.path("simulated.vcf"));
  const std::string truth = test::ScratchDir::readFile(dir.path("simulated.truth.json"));
  // The header records the values in force, not just those typed: --fst 0.1 was not among the
  // arguments.
  EXPECT_NE(vcf.find("##simulation=  --fst 0.1 --missing 0.2 --seed 5 --vcf\n"), std::string::npos) << vcf;
  EXPECT_NE(truth.find("\"genotypeFile\": \"simulated.vcf\",\n  \"populationMap\": \"simulated.popmap\","),
            std::string::npos);

  const std::string vcfPath = dir.path("simulated.vcf"), bcfPath = dir.path("simulated.bcf");
  // Needs bcftools on the path. The single quotes let the scratch path contain blanks, and
  // --no-version keeps bcftools from adding its own version and command lines to the header.
  const std::string bcftools =
      "bcftools view --no-version -Ob -o '" + bcfPath + "' '" + vcfPath + "' 2> '" + dir.path("bcftools.err") + "'";
  ASSERT_EQ(std::system(bcftools.c_str()), 0) << test::ScratchDir::readFile(dir.path("bcftools.err"));
  // A warning fails the test too, even when bcftools exits with 0.
  EXPECT_EQ(test::ScratchDir::readFile(dir.path("bcftools.err")), "");

  std::size_t missing = 0;
  // Counts the missing genotypes in the VCF text itself, as a figure independent of the reader
  // that the converted file must match. The assertion that follows keeps that comparison from
  // passing as 0 against 0.
  for (std::size_t at = vcf.find("./."); at != std::string::npos; at = vcf.find("./.", at + 1)) ++missing;
  ASSERT_GT(missing, 0u);
  std::string converted[2];
  for (int k = 0; k < 2; ++k) {
    const std::string from = k == 0 ? "simulated.vcf" : "simulated.bcf";
    const Outcome c = cli(dir, "convert " + from + " back" + std::to_string(k) + ".txt --pop-map simulated.popmap");
    ASSERT_EQ(c.status, 0) << from << ": " << c.err;
    converted[k] = test::ScratchDir::readFile(dir.path("back" + std::to_string(k) + ".txt"));
  }
  // The text must be identical for both inputs, so the converted file cannot depend on the name or
  // format of its source.
  EXPECT_EQ(converted[1], converted[0]);
  const GenotypeFileContents back = readGenotypeText(converted[0]);
  EXPECT_EQ(back.nIndividuals, 12);
  EXPECT_EQ(back.nPops, 3);
  EXPECT_EQ(back.nLoci, 6);
  EXPECT_EQ(static_cast<std::size_t>(back.missingCount()), missing);
  // Population 1 has 4 individuals and numbering starts at 1, so number 5 is the first of
  // population 2.
  EXPECT_EQ(*back.labels.individualLabels.labelAt(5), "Pop2_001");
  EXPECT_EQ(*back.labels.populationLabels.labelAt(back.populationOf[5]), "Pop2");

  // A run reads the VCF itself as it reads the converted file.
  const Outcome run = cli(dir,
                          "run simulated.vcf --pop-map simulated.popmap --iterations 200 --burn-in 100 "
                          "--sampling-frequency 10 --output rep.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Analyses of data for 12 individuals and 6 loci."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("There are 3 populations."), std::string::npos);
}

TEST(SimulateCommand, VcfOptionsAndCapacities) {
  test::ScratchDir dir;
  // The status tells the kinds of refusal apart: 2 for options that conflict or lack a partner, 1
  // for values or file names that cannot be used.
  struct Case {
    const char* arguments;
    int status;
    const char* message;  // on standard error, or in the output
  };
  // The wide case passes three limits at once: 21 populations against 19, 6300 individuals against
  // 5999 and 40 loci against 34. Its rate of 0.001 from each of 20 sources adds up to 0.02 per
  // population, well below the limit of 1/3.
  const Case cases[] = {
      {"--vcf --from-prior", 2, "excludes"},
      {"--pop-map x.popmap", 2, "--pop-map requires --vcf"},
      {"--vcf --output a.vcf --pop-map a.vcf", 1, "the population map must be neither the VCF nor the truth file"},
      {"--vcf --loci 40", 1, "40 loci exceed the capacity of 34"},
      {"--vcf --beyond-capacity --populations 21 --individuals 300 --loci 40 --alleles 2 --migration 0.001 "
       "--output wide.vcf --pop-map wide.map",
       0, "Wrote 6300 individuals of 21 populations at 40 loci to wide.vcf"},
      {"--beyond-capacity --loci 40 --individuals 2 --output wide.txt", 0, "at 40 loci to wide.txt"},
  };
  for (const Case& c : cases) {
    const Outcome o = cli(dir, std::string("simulate ") + c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments << ": " << o.err;
    // Success is reported on standard output and refusal on standard error, so the status picks
    // the stream to search.
    EXPECT_NE((c.status == 0 ? o.out : o.err).find(c.message), std::string::npos) << c.arguments << ": " << o.err;
  }
  // Reads files left by the last two cases, so these must stay in the table. Pop21_300 is the last
  // individual of the last population, which shows that the map was written to its end.
  EXPECT_NE(test::ScratchDir::readFile(dir.path("wide.map")).find("Pop21_300\tPop21\n"), std::string::npos);
  EXPECT_NE(test::ScratchDir::readFile(dir.path("wide.txt")).find("--seed 1 --beyond-capacity\n"), std::string::npos);
}

TEST(SimulateCommand, RefusesImpossibleSettingsWithAMessageAndWritesNothing) {
  test::ScratchDir dir;
  struct Case {
    const char* arguments;
    const char* message;
  };
  // Each case goes just past or well past one limit. With 3 populations a rate of 0.2 comes from
  // two sources, hence 0.4, and 2 x 3000 individuals is one more than 5999.
  const Case cases[] = {
      {"--populations 3 --migration 0.2", "the migration rates into population 1 add up to 0.4, more than 1/3"},
      {"--populations 25", "25 populations exceed the capacity of 19"},
      {"--populations 2 --individuals 3000", "6000 individuals in all exceed the capacity of 5999"},
      {"--loci 40", "40 loci exceed the capacity of 34"},
      {"--alleles 50", "50 alleles at locus 1 exceed the capacity of 40"},
      {"--migration-file matrix.txt", "the migration rates into population 2 add up to 0.5"},
  };
  // Must be written before the loop, since the last case reads it; the temporary stream closes at
  // the end of the statement. Rows are sources and columns destinations: column 2 holds 0.3 + 0 +
  // 0.2 = 0.5, over the limit of 1/3.
  std::ofstream(dir.path("matrix.txt")) << "0 0.3 0\n0 0 0\n0 0.2 0\n";
  for (const Case& c : cases) {
    const Outcome o = cli(dir, std::string("simulate ") + c.arguments + " --output refused.txt");
    EXPECT_NE(o.status, 0) << c.arguments;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.arguments;
    // The settings must be checked before the output is opened: a refusal may not leave even an
    // empty file.
    EXPECT_FALSE(std::filesystem::exists(dir.path("refused.txt"))) << c.arguments;
  }
  // The matrix is itself invalid, so the word excludes in the message shows that the clash of
  // options is reported ahead of the contents of the file.
  const Outcome both = cli(dir, "simulate --migration 0.01 --migration-file matrix.txt");
  EXPECT_NE(both.status, 0);
  EXPECT_NE(both.err.find("excludes"), std::string::npos) << both.err;
}

}  // namespace
}  // namespace migrastat::simulate
