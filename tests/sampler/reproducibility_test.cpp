// Whole seeded runs through the run driver: the same seed and data give the
// same report, trace and log, and another seed another chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/test_chain.h"
#include "support/recording_host.h"
#include "run/run_driver.h"
#include "run/session.h"

namespace migrastat {
namespace {

namespace fs = std::filesystem;

// A genotype file from a synthetic data set; individuals missing at a locus
// have no line for it, or the code 0.
fs::path writeGenotypeFile(const fs::path& dir) {
  auto data = std::make_unique<GenotypeData>();
  test::fillSynthetic(*data, {.nIndividuals = 45, .nPops = 3, .allelesPerLocus = {4, 2, 6}, .missingShare = 0.08});
  const fs::path path = dir / "genotypes.txt";
  std::ofstream out(path);
  out << "% synthetic genotypes\n";
  // Individuals and loci are numbered from 1 here, so both loops run up to and including the
  // count.
  for (int i = 1; i <= data->nIndividuals; ++i)
    for (int l = 1; l <= data->nLoci; ++l) {
      const Individual& r = data->individuals[i];
      if (data->missingGenotype[i][l]) {
        // Odd and even individuals take the two forms of a missing genotype, so one file puts both
        // through the reader: with locus 2 missing, individual 7 gets a line ending in "loc2 0 0"
        // and individual 8 gets no line for it.
        if (i % 2) out << "ind" << i << " pop" << r.sampledPop << " loc" << l << " 0 0\n";
        continue;
      }
      // An allele index k is written as 100 + 2k, so index 3 becomes 106 and index 0 becomes 100,
      // which cannot be taken for the missing code 0.
      out << "ind" << i << " pop" << r.sampledPop << " loc" << l << ' ' << 100 + 2 * r.genotype[l][0] << ' '
          << 100 + 2 * r.genotype[l][1] << '\n';
    }
  return path;
}

struct RunResult {
  std::string report;
  std::vector<std::string> events;
};

RunResult runOnce(const fs::path& genotypes, const fs::path& report, const std::string& seed) {
  // A new session and host for each call, so two runs share only the genotype file and what the
  // request says.
  auto session = Session::create();
  RecordingHost host;
  RunRequest request;
  request.genotypeFileName = genotypes.string();
  request.texts.seed = seed;
  request.texts.iterations = "3000";
  request.texts.samplingFrequency = "50";
  request.texts.burnIn = "1000";
  request.texts.reportPath = report.string();
  request.boxes.fill(true);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns one.
  EXPECT_EQ(runAnalysis(*session, host, request), RunOutcome::Completed);
  std::ifstream in(report, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return {text.str(), host.events};
}

class Reproducibility : public ::testing::Test {
 protected:
  void SetUp() override { genotypes_ = writeGenotypeFile(dir_); }
  test::ScratchDir scratch_;
  // dir_ is initialised from scratch_, so scratch_ has to stay declared before it; genotypes_
  // stays empty until SetUp.
  fs::path dir_ = scratch_.root(), genotypes_;
};

TEST_F(Reproducibility, SameSeedAndDataGiveTheSameRun) {
  const RunResult first = runOnce(genotypes_, dir_ / "first.txt", "31");
  const RunResult second = runOnce(genotypes_, dir_ / "second.txt", "31");
  // The report names its own file in the settings section; nothing else differs.
  std::string a = first.report, b = second.report;
  // Both names are replaced in both texts. The inner loop ends because "REPORT" does not bring
  // back the path it searches for.
  for (std::string* text : {&a, &b})
    for (const char* name : {"first.txt", "second.txt"})
      for (auto at = text->find((dir_ / name).string()); at != std::string::npos;
           at = text->find((dir_ / name).string()))
        text->replace(at, (dir_ / name).string().size(), "REPORT");
  EXPECT_EQ(a, b);
  ASSERT_EQ(first.events.size(), second.events.size());
  for (std::size_t k = 0; k < first.events.size(); ++k)
    if (first.events[k].find("first.txt") == std::string::npos) {
      EXPECT_EQ(first.events[k], second.events[k]);
    }
  // Two reports without a trace would also compare equal, so these checks make sure that the
  // compared text holds one.
  EXPECT_NE(a.find("Iteration\tL(M,t|m)\tL(X|S;M,t,F,p)\tTotal log likelihood\n0\t\t"), std::string::npos);
  EXPECT_NE(a.find("Initial setting for ind "), std::string::npos);
}

TEST_F(Reproducibility, TheStartIsLoggedBeforeTheIterations) {
  const RunResult run = runOnce(genotypes_, dir_ / "report.txt", "8");
  // rfind with position 0 tests for a prefix. If no event has it, k ends at the size and the
  // assertion below stops the test before any indexing.
  std::size_t k = 0;
  while (k < run.events.size() && run.events[k].rfind("log:Initial log-L(M,t) is ", 0) != 0) ++k;
  ASSERT_LT(k + 5, run.events.size());
  EXPECT_EQ(run.events[k + 1].rfind("log:Initial log-L(X) is ", 0), 0u);
  EXPECT_EQ(run.events[k + 2].rfind("out:log-L(X): ", 0), 0u);
  EXPECT_EQ(run.events[k + 3], "log:");
  EXPECT_EQ(run.events[k + 4], "log:Program is running...");
  EXPECT_EQ(run.events[k + 5], "log:Number of iterations is: 0");
  // The log pane's value (six decimals) and the trace's (six digits) agree.
  const double logLMt = std::stod(run.events[k].substr(std::string("log:Initial log-L(M,t) is ").size()));
  const auto trace = run.report.find("\n0\t\t");
  ASSERT_NE(trace, std::string::npos);
  // The offset 4 skips the newline, the 0 and two tabs. A logged -1234.567891 is traced as
  // -1234.57: they differ by about 0.002, and the tolerance is about 0.012.
  EXPECT_NEAR(std::stod(run.report.substr(trace + 4)), logLMt, 1e-5 * std::fabs(logLMt) + 1e-6);
}

TEST_F(Reproducibility, AnotherSeedGivesAnotherChain) {
  const RunResult first = runOnce(genotypes_, dir_ / "first.txt", "31");
  const RunResult other = runOnce(genotypes_, dir_ / "other.txt", "32");
  // Whole reports differ in any case, as each names its own path, so the comparison starts at the
  // trace header. Without that header substr throws and the test fails.
  const auto traceOf = [](const std::string& report) { return report.substr(report.find("Iteration\tL(M,t|m)")); };
  EXPECT_NE(traceOf(first.report), traceOf(other.report));
}

}  // namespace
}  // namespace migrastat
