/*
 * Compares samplesAmongFirst with a plain count over the loop, then tests saving and restoring a
 * chain. The program itself is run and stopped early, its checkpoint is read, and the chain record
 * inside is restored onto freshly read genotypes. A good record must encode back to the same
 * bytes; a record with one field spoilt must be refused with an exact message. Before a restore
 * the genotypes are transferred and the tallies reset.
 */
#include "checkpoint/chain_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "checkpoint/checkpoint_error.h"
#include "checkpoint/run_checkpoint.h"
#include "data/genotype_reader.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

// Burn-ins and counts sit on, just below and just above 40 and 100, where an error of one would
// show. Negative burn-ins let iteration 0 itself be a sample.
TEST(SamplesAmongFirst, CountsTheSampleIterationsOfTheLoop) {
  for (int burnIn : {-7, -1, 0, 1, 5, 39, 40, 41, 100})
    for (int frequency : {1, 2, 7, 40})
      for (int n : {0, 1, 2, 40, 41, 99, 100, 101, 300}) {
        std::int64_t count = 0;
        for (int i = 0; i < n; ++i) count += isSampleIteration(i, burnIn, frequency);
        EXPECT_EQ(samplesAmongFirst(IterationSchedule{n, frequency, burnIn}, n), count)
            << "burn-in " << burnIn << ", frequency " << frequency << ", first " << n;
      }
  // With a burn-in of -1 and a frequency of 1, iterations 0 to 2147483646 are all samples, so the
  // answer is the largest 32-bit int. An intermediate sum such as n + 1 held in an int would
  // overflow here.
  const IterationSchedule longest{2147483647, 1, -1};
  EXPECT_EQ(samplesAmongFirst(longest, 2147483647), 2147483647);
}

}  // namespace
}  // namespace migrastat

namespace migrastat {
namespace {

// What one restore fills. The data belongs with the chain because the record also covers
// ancestries and imputed alleles, which are kept in GenotypeData.
struct Tables {
  GenotypeData data;
  ChainState chain;
  PosteriorTallies tallies;
};

// The checkpoint of a run of three-pops-missing.txt (copied into dir as
// genotypes, its path) stopped after 150 of 300 iterations.
void stoppedRun(const test::ScratchDir& dir, std::string& genotypes, RunCheckpoint& c) {
  genotypes =
      dir.write("genotypes.txt", test::ScratchDir::readFile(std::string(MIGRASTAT_SOURCE_DIR) +
                                                            "/tests/end_to_end/reference/three-pops-missing.txt"));
  const test::CliOutcome o = test::runCli(
      dir.root(), {"run", "genotypes.txt", "--output", "report.txt", "--checkpoint", "run.ckpt", "--iterations", "300",
                   "--burn-in", "100", "--sampling-frequency", "10", "--stop-after", "150"});
  // A run ended by --stop-after is expected to exit with status 4. ASSERT_EQ needs a void
  // function, so the results go out through the reference parameters, and it leaves only this
  // function: callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_EQ(o.status, 4) << o.err;
  c = readCheckpointFile(dir.path("run.ckpt"));
}

TEST(RestoredChain, IsTheStateSavedWithEveryTableOfTheMovesBuilt) {
  test::ScratchDir dir;
  std::string genotypes;
  RunCheckpoint c;
  ASSERT_NO_FATAL_FAILURE(stoppedRun(dir, genotypes, c));

  auto t = std::make_unique<Tables>();
  transferGenotypes(readGenotypeText(test::ScratchDir::readFile(genotypes)), t->data);
  resetTallies(t->tallies);
  restoreChain(c.chain, "test: ", IterationSchedule{c.iterations, c.samplingFrequency, c.burnIn}, c.doneIterations,
               t->data, t->chain, t->tallies);
  EXPECT_TRUE(t->chain.tables.built) << "the tabulated moves would fall back to the straightforward ones";
  EXPECT_EQ(t->tallies.sampleCount, 4);  // iterations 110, 120, 130, 140
  // Encoding the restored state must give the same bytes, so a field lost or altered by the
  // restore shows here. EXPECT_TRUE keeps the binary records out of the failure message.
  EXPECT_TRUE(encodeChain(t->data, t->chain, t->tallies) == c.chain);
}

// A chain record holding what no chain reaches is refused where the reader
// meets it, with the problem named: each case spoils one field of a restored
// record, encodes it and restores it onto the data again.
TEST(RestoredChain, HoldingWhatNoChainReachesIsRefusedWithTheProblem) {
  test::ScratchDir dir;
  std::string genotypes;
  RunCheckpoint c;
  ASSERT_NO_FATAL_FAILURE(stoppedRun(dir, genotypes, c));
  const IterationSchedule schedule{c.iterations, c.samplingFrequency, c.burnIn};
  const std::string bytes = test::ScratchDir::readFile(genotypes);
  auto restored = [&](Tables& t) {
    transferGenotypes(readGenotypeText(bytes), t.data);
    resetTallies(t.tallies);
    restoreChain(c.chain, "test: ", schedule, c.doneIterations, t.data, t.chain, t.tallies);
  };

  // The first missing genotype (individual, locus) and its first allele counted.
  int missingI = 0, missingL = 0;
  {
    auto t = std::make_unique<Tables>();
    restored(*t);
    // Indices start at 1, so 0 can stand for "not found yet", and that same test ends both loops
    // at the first hit.
    for (int i = 1; i <= t->data.nIndividuals && missingI == 0; ++i)
      for (int l = 1; l <= t->data.nLoci && missingI == 0; ++l)
        if (t->data.missingGenotype[i][l] == 1) missingI = i, missingL = l;
  }
  ASSERT_GT(missingI, 0);
  // The problem texts are built with the array, so missingI must be known by now. Populations run
  // from 1 to nPops and alleles from 0, which makes nPops + 1 and nAlleles[missingL] the first
  // values out of range. The histogram bin gets 5 where 4 samples were taken.
  const struct {
    const char* what;
    std::function<void(Tables&)> spoil;
    std::string problem;
  } cases[] = {
      {"a source population beyond the populations",
       [](Tables& t) { t.data.individuals[2].sourcePop = t.data.nPops + 1; },
       "the ancestry it holds for individual 2 is not possible"},
      {"a migrant from its own population",
       [](Tables& t) {
         Individual& r = t.data.individuals[3];
         r.sourcePop = r.sampledPop;
         r.migrantTime = 1;
       },
       "the ancestry it holds for individual 3 is not possible"},
      {"an imputed allele beyond its locus",
       [&](Tables& t) { t.data.individuals[missingI].genotype[missingL][1] = t.data.nAlleles[missingL]; },
       "an imputed allele of individual " + std::to_string(missingI) + " is not an allele of its locus"},
      {"a histogram bin above the samples",
       [](Tables& t) { t.tallies.pmatHist(1, 1, 0, 1) = t.tallies.sampleCount + 1; },
       "its tallies count more samples than were taken"},
      {"a negative inbreeding bin", [](Tables& t) { t.tallies.FvalueHist[1][0] = -1; },
       "its tallies count more samples than were taken"},
      {"an assignment fewer",
       [](Tables& t) {
         // Lowering a count that is above zero keeps it from going negative, so the wrong sum is
         // the one thing left to refuse.
         for (int p = 1; p <= t.data.nPops; ++p)
           if (t.tallies.assignCount(1, p, 0) > 0) {
             --t.tallies.assignCount(1, p, 0);
             return;
           }
       },
       "its assignment counts do not add up to its samples"},
      {"an imputation fewer",
       [](Tables& t) {
         for (int a = 0;; ++a)
           if (t.tallies.missingAlleleCount[0][a] > 0) {
             --t.tallies.missingAlleleCount[0][a];
             return;
           }
       },
       "its imputation counts do not add up to its samples"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto t = std::make_unique<Tables>();
    restored(*t);
    k.spoil(*t);
    const std::string spoilt = encodeChain(t->data, t->chain, t->tallies);
    // Restored into new tables, so nothing left over from the spoilt ones can affect the result.
    auto again = std::make_unique<Tables>();
    transferGenotypes(readGenotypeText(bytes), again->data);
    resetTallies(again->tallies);
    try {
      restoreChain(spoilt, "test: ", schedule, c.doneIterations, again->data, again->chain, again->tallies);
      ADD_FAILURE() << "restored";
    } catch (const CheckpointError& error) {
      // The whole text is compared: the prefix handed to restoreChain, the problem and the full
      // stop.
      EXPECT_EQ(std::string(error.what()), "test: " + k.problem + ".");
    }
  }
}

}  // namespace
}  // namespace migrastat
