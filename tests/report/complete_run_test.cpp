// Whole runs through the run driver, for what only a sequence of runs shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/recording_host.h"
#include "run/run_driver.h"

namespace migrastat {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they were written, which matters because whole reports are
// compared as strings. A file that can't be opened reads as an empty string, so the tests assert
// the outcome of a run before they read its report.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CompleteRunTest : public ::testing::Test {
 protected:
  // mkdtemp overwrites the six X's in place, so it needs a writable string; afterwards that string
  // holds the name of the new folder. The assertion stops the test when no folder could be made.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "migrastat-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Character k of bits sets switch k, '1' for on, so bits needs at least kSwitchCount characters.
  // The seed is fixed, so two requests that differ only in switches and report name ask for the
  // same chain.
  RunRequest request(const fs::path& genotypes, const char* iterations, const char* burnIn, const char* frequency,
                     const char* bits, const std::string& report) {
    RunRequest r;
    r.genotypeFileName = genotypes.string();
    r.texts.seed = "5";
    r.texts.iterations = iterations;
    r.texts.samplingFrequency = frequency;
    r.texts.burnIn = burnIn;
    r.texts.reportPath = (folder / report).string();
    for (int k = 0; k < kSwitchCount; ++k) r.boxes[static_cast<std::size_t>(k)] = bits[k] == '1';
    return r;
  }

  fs::path folder;
  const fs::path twoPops = fs::path(MIGRASTAT_SOURCE_DIR) / "tests/end_to_end/reference/two-pops.txt";
  const fs::path tinyTwo = fs::path(MIGRASTAT_SOURCE_DIR) / "tests/end_to_end/cases/tiny-two.txt";
};

// A run that takes no sample must show an empty store, however full the
// previous run of the same program left it.
TEST_F(CompleteRunTest, ASecondRunStartsFromEmptyTalliesAndAnEmptyStore) {
  // Iterations are numbered from 0, so 100 of them end at 99. That equals the burn-in, and a
  // sample needs an iteration beyond it, so none is taken.
  const RunRequest second = request(tinyTwo, "100", "99", "10", "001111111101", "second.txt");

  auto fresh = Session::create();
  RecordingHost freshHost;
  ASSERT_EQ(runAnalysis(*fresh, freshHost, second), RunOutcome::Completed);
  // The later run writes to this same path, so the reference text has to be read before that run
  // replaces it.
  const std::string expected = readFile(folder / "second.txt");
  EXPECT_NE(expected.find("   Confidence interval: (0, 0)\n"), std::string::npos);
  EXPECT_NE(expected.find("Occurred between 0 and 5e-06, 0 times\n"), std::string::npos);

  // One session serves both of the following runs, so whatever the first leaves in its tallies is
  // there when the second starts. The first takes 2189 samples, more than the 2000 the store
  // holds.
  auto reused = Session::create();
  RecordingHost firstHost;
  // Iterations 11 to 2199 are sampled: the store wraps.
  ASSERT_EQ(runAnalysis(*reused, firstHost, request(twoPops, "2200", "10", "1", "111111111111", "first.txt")),
            RunOutcome::Completed);
  RecordingHost secondHost;
  ASSERT_EQ(runAnalysis(*reused, secondHost, second), RunOutcome::Completed);
  EXPECT_EQ(readFile(folder / "second.txt"), expected);
  // The size is asserted first because the next line indexes the last but one entry.
  ASSERT_GE(secondHost.logLines.size(), 2u);
  EXPECT_EQ(secondHost.logLines[secondHost.logLines.size() - 2], "");
  EXPECT_EQ(secondHost.logLines.back(), "Run is completed");
}

// The tallies do not depend on the switches: only what is written does.
TEST_F(CompleteRunTest, SwitchesChooseSectionsButNotTheirContent) {
  auto s = Session::create();
  RecordingHost host;
  // Only switches 7 and 8, counted from 0, are on here; the run after it has all twelve on and is
  // otherwise the same.
  ASSERT_EQ(runAnalysis(*s, host, request(tinyTwo, "400", "50", "10", "000000011000", "some.txt")),
            RunOutcome::Completed);
  ASSERT_EQ(runAnalysis(*s, host, request(tinyTwo, "400", "50", "10", "111111111111", "all.txt")),
            RunOutcome::Completed);
  const std::string some = readFile(folder / "some.txt"), all = readFile(folder / "all.txt");
  const std::size_t migration = some.find("************** MIGRATION RATES");
  ASSERT_NE(migration, std::string::npos);
  // Without histograms, the migration section of the full report minus its histogram lines.
  std::string withoutHistograms;
  std::istringstream lines(all.substr(all.find("************** MIGRATION RATES")));
  // Set by a "From population" line and still set after the histogram lines that follow, because
  // their continue skips the assignment at the end of the loop. The blank line closing the
  // histogram is thus dropped, while other blank lines are kept.
  bool skipBlank = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("******************** LIKELIHOOD", 0) == 0) break;
    if (line.rfind("This migration rate was between ", 0) == 0) continue;
    if (skipBlank && line.empty()) {
      skipBlank = false;
      continue;
    }
    skipBlank = line.rfind("   From population ", 0) == 0;
    withoutHistograms += line + "\n";
  }
  // In the short report the NUMBER section follows the migration section directly, whereas in the
  // full one the LIKELIHOOD heading ends it. The rebuilt text has one line end more there, which
  // the comparison adds.
  const std::string someMigration = some.substr(migration, some.find("************** NUMBER") - migration);
  EXPECT_EQ(someMigration + "\n", withoutHistograms);
  EXPECT_EQ(some.substr(some.find("************** NUMBER")), all.substr(all.find("************** NUMBER")));
}

}  // namespace
}  // namespace migrastat
