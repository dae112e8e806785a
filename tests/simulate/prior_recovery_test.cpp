// A file in which every genotype is half missing registers the alleles but
// carries no information: the whole chain must return the prior exactly
// (docs/model.md gives its law). The first published moves do not.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "run/chain_observer.h"
#include "run/run_driver.h"
#include "run/run_results.h"
#include "simulate/simulator.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace migrastat::simulate {
namespace {

constexpr int kPops = 4;
const std::vector<int> kAlleles = {0, 2, 4, 6};  // [1..3]: three loci

// Pop1_01 ... Pop4_04, each locus one known allele and one missing, every
// allele of every locus among them.
void writeHalfMissingFile(const std::string& path) {
  std::ofstream out(path);
  out << "% every genotype half missing\n";
  int k = 0;
  for (int p = 1; p <= kPops; ++p)
    for (int i = 1; i <= 4; ++i, ++k)
      for (int l = 1; l <= 3; ++l)
        out << populationLabel(p) << "_0" << i << ' ' << populationLabel(p) << ' ' << locusLabel(l) << ' '
            << (k % 2 ? "0 " : "") << alleleLabel(k % kAlleles[static_cast<std::size_t>(l)]) << (k % 2 ? "" : " 0")
            << '\n';
}

class InbreedingBelowZero final : public ChainObserver {
 public:
  void chainStarting(const GenotypeData&, const RunSettings&) override {}
  void chainFinished(const ChangeCounters&, std::int32_t, std::int32_t) override {}
  void recordSample(const GenotypeData& data, const ChainState& chain) override {
    for (int p = 1; p <= data.nPops; ++p) {
      below += chain.Fvalue[p] < 0;
      ++count;
    }
  }
  long below = 0, count = 0;
};

// P(F < 0) of one population under the prior: the integral of the density
// of F below 0 over its whole integral (flat, weight 1, on [0, 1]).
double priorShareOfNegativeF() {
  const double floorF = inbreedingFloor(kAlleles);
  const int steps = 200000;
  double below = 0;
  for (int s = 0; s < steps; ++s) below += inbreedingPriorWeight(floorF * (s + 0.5) / steps, kAlleles);
  below *= -floorF / steps;
  return below / (below + 1);
}

struct PriorMoments {
  double stay = 0, migrate = 0, belowZero = 0, nonMigrant = 0, firstAllele = 0;
};

PriorMoments runOnHalfMissingFile(MoveRules rules) {
  test::ScratchDir dir;
  writeHalfMissingFile(dir.path("half-missing.txt"));
  RunRequest run;
  run.genotypeFileName = dir.path("half-missing.txt");
  run.texts.seed = "7";
  run.texts.iterations = "1000000";
  run.texts.burnIn = "10000";
  run.texts.samplingFrequency = "10";
  run.texts.reportPath = dir.path("report.txt");
  run.boxes = {};
  run.moveRules = rules;
  InbreedingBelowZero observer;
  run.observer = &observer;
  RunResults results;
  auto session = Session::create();
  RecordingHost host;
  EXPECT_EQ(runAnalysis(*session, host, run, &results), RunOutcome::Completed);

  PriorMoments m;
  for (int j = 0; j < kPops; ++j)
    for (int i = 0; i < kPops; ++i)
      (i == j ? m.stay : m.migrate) += results.migration[i][j].mean / (i == j ? kPops : kPops * (kPops - 1));
  for (const IndividualResult& ind : results.individuals)
    m.nonMigrant +=
        assignmentProbability(results, ind, ind.sampledPopulation, 0) / static_cast<double>(results.individuals.size());
  for (int j = 0; j < kPops; ++j) m.firstAllele += results.alleleFrequencies[j][0][0].mean / kPops;
  m.belowZero = static_cast<double>(observer.below) / static_cast<double>(observer.count);
  return m;
}

TEST(PriorRecovery, HalfMissingGenotypesGiveThePriorBack) {
  // Three loci of 2, 4 and 6 alleles.
  const double belowZero = priorShareOfNegativeF();
  EXPECT_NEAR(belowZero, 0.0206, 0.00005);
  const PriorMoments m = runOnHalfMissingFile(MoveRules::Corrected);
  std::printf(
      "corrected moves: mean non-migration rate %.4f, migration rate %.4f, non-migrant %.4f, allele %.4f, P(F < 0) "
      "%.4f\n",
      m.stay, m.migrate, m.nonMigrant, m.firstAllele, m.belowZero);
  EXPECT_NEAR(m.stay, 5.0 / 6.0, 0.005);                     // uniform on [2/3, 1]
  EXPECT_NEAR(m.migrate, 1.0 / (6.0 * (kPops - 1)), 0.002);  // (1 - m_jj) B, B ~ Beta(1, P - 2)
  EXPECT_NEAR(m.nonMigrant, 1.0 / 2.0, 0.015);               // E[3 m_jj - 2]
  EXPECT_NEAR(m.firstAllele, 1.0 / 2.0, 0.015);              // two alleles, symmetric
  EXPECT_NEAR(m.belowZero, belowZero, 0.25 * belowZero);
}

TEST(PriorRecovery, FirstPublishedMovesMissThePrior) {
  // Measured: non-migration rate 0.813, non-migrants 0.41, P(F < 0) 0.036
  // against the prior's 0.833, 0.5 and 0.0206.
  const PriorMoments m = runOnHalfMissingFile(MoveRules::AsFirstPublished);
  std::printf(
      "first published moves: mean non-migration rate %.4f, migration rate %.4f, non-migrant %.4f, allele %.4f, P(F < "
      "0) %.4f\n",
      m.stay, m.migrate, m.nonMigrant, m.firstAllele, m.belowZero);
  EXPECT_GT(std::fabs(m.stay - 5.0 / 6.0), 0.01);
  EXPECT_GT(std::fabs(m.nonMigrant - 0.5), 0.05);
  EXPECT_GT(m.belowZero, 1.5 * priorShareOfNegativeF());
}

}  // namespace
}  // namespace migrastat::simulate
