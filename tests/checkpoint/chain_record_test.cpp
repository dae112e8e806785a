#include "checkpoint/chain_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "checkpoint/run_checkpoint.h"
#include "data/genotype_reader.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

TEST(SamplesAmongFirst, CountsTheSampleIterationsOfTheLoop) {
  for (int burnIn : {-7, -1, 0, 1, 5, 39, 40, 41, 100})
    for (int frequency : {1, 2, 7, 40})
      for (int n : {0, 1, 2, 40, 41, 99, 100, 101, 300}) {
        std::int64_t count = 0;
        for (int i = 0; i < n; ++i) count += isSampleIteration(i, burnIn, frequency);
        EXPECT_EQ(samplesAmongFirst(IterationSchedule{n, frequency, burnIn}, n), count)
            << "burn-in " << burnIn << ", frequency " << frequency << ", first " << n;
      }
  const IterationSchedule longest{2147483647, 1, -1};
  EXPECT_EQ(samplesAmongFirst(longest, 2147483647), 2147483647);
}

}  // namespace
}  // namespace migrastat

namespace migrastat {
namespace {

struct Tables {
  GenotypeData data;
  ChainState chain;
  PosteriorTallies tallies;
};

TEST(RestoredChain, IsTheStateSavedWithEveryTableOfTheMovesBuilt) {
  test::ScratchDir dir;
  const std::string genotypes = dir.write(
      "genotypes.txt", test::ScratchDir::readFile(std::string(MIGRASTAT_SOURCE_DIR) +
                                                  "/tests/end_to_end/reference/three-pops-missing.txt"));
  const test::CliOutcome o =
      test::runCli(dir.root(), {"run", "genotypes.txt", "--output", "report.txt", "--checkpoint", "run.ckpt",
                                "--iterations", "300", "--burn-in", "100", "--sampling-frequency", "10",
                                "--stop-after", "150"});
  ASSERT_EQ(o.status, 4) << o.err;
  const RunCheckpoint c = readCheckpointFile(dir.path("run.ckpt"));

  auto t = std::make_unique<Tables>();
  transferGenotypes(readGenotypeText(test::ScratchDir::readFile(genotypes)), t->data);
  resetTallies(t->tallies);
  restoreChain(c.chain, "test: ", IterationSchedule{c.iterations, c.samplingFrequency, c.burnIn}, c.doneIterations,
               t->data, t->chain, t->tallies);
  EXPECT_TRUE(t->chain.tables.built) << "the tabulated moves would fall back to the straightforward ones";
  EXPECT_EQ(t->tallies.sampleCount, 4);  // iterations 110, 120, 130, 140
  EXPECT_TRUE(encodeChain(t->data, t->chain, t->tallies) == c.chain);
}

}  // namespace
}  // namespace migrastat
