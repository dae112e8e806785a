// Simulation-based calibration of the whole chain, short form: 300 small data
// sets drawn from the prior (4 populations x 15 individuals x 5 loci of 4
// alleles, 5% missing), a design where the prior matters, each analysed by one
// run, the ranks of the true values among its 99 sampled states tested for
// uniformity. A further chain per data set tells the chains trapped in
// another mode (about a fifth here), which are left out of the tests: which
// data sets they are depends on the data and the chains' own draws, not on
// the truth, so the others' ranks stay uniform. Fixed seeds: the outcome is
// the same on every machine. bench/calibration/calibrate runs the long form.
//
// Measured (corrected moves, 240 data sets kept): every p above 0.1, Brier
// z +1.8. With the first published moves (226 kept) the pooled off-diagonal
// rates fail: mean rank 0.517 (p 0.0007), chi-square p 0.0004, ECDF p 5e-7,
// the lowest bin at 0.77 of its share; the other families pass, as single
// parameters barely tell the moves apart. DISABLED_FailsWithTheFirstPublishedMoves
// shows it: calibration_tests --gtest_also_run_disabled_tests --gtest_filter='*FirstPublished*'.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "simulate/calibration_check.h"
#include "support/scratch_dir.h"

namespace migrastat::simulate {
namespace {

constexpr int kDataSets = 300;
constexpr int kBins = 20;
// A correct chain's p-values are uniform; 4 families and 3 tests each at a
// level of 0.001 leave it failing with a chance near 1% for a seed chosen
// blindly, and the seed is fixed.
constexpr double kLevel = 0.001;
constexpr double kBrierZ = 3.3;

SimulationRequest fourPopulations() {
  SimulationRequest r;
  r.nPops = 4;
  r.individuals = {15};
  r.nLoci = 5;
  r.alleles = {4};
  r.missingFraction = 0.05;
  return r;
}

struct Outcome {
  std::vector<std::pair<std::string, UniformityTest>> families;
  BrierTest ancestry;
};

Outcome calibrate(MoveRules rules) {
  test::ScratchDir dir;
  CalibrationLength length;
  length.burnIn = 50000;
  length.thin = 500;
  length.nDraws = 99;
  length.furtherChains = 1;
  const CalibrationRun all = runCalibration(fourPopulations(), kDataSets, 1000, length, rules, dir.path("work"), 2);
  int trapped = 0;
  for (bool t : all.trapped) trapped += t;
  std::printf("%d of %d data sets trapped; %d prior draws discarded for an unobserved allele\n", trapped, kDataSets,
              all.redraws);
  Outcome outcome;
  auto test = [&](const CalibrationRun& r, const char* which, bool kept) {
    std::printf("%s:\n", which);
    for (const RankFamily* family : {&r.migrants, &r.stayers, &r.inbreeding, &r.frequencies}) {
      const UniformityTest t = testUniformity(*family, length.nDraws, kBins);
      std::printf(
          "  %-30s mean rank %.4f (p %.3g), lowest bin %.2f of its share, chi-square %.1f (p %.3g), "
          "ECDF max |z| %.2f (p %.3g)\n",
          family->name.c_str(), t.meanRank, t.meanRankP, t.lowestShare, t.chiSquare, t.chiSquareP, t.ecdfMaxZ, t.ecdfP);
      if (kept) outcome.families.emplace_back(family->name, t);
    }
    const BrierTest b = testAncestry(r.ancestry);
    std::printf("  ancestry: Brier score %.4f, calibrated %.4f, z %+.2f\n", b.score, b.expected, b.z);
    if (kept) outcome.ancestry = b;
  };
  test(all, "all data sets", false);
  test(withoutTrapped(all), "without the trapped", true);
  return outcome;
}

TEST(SimulationBasedCalibration, RanksOfTheTruthAreUniformAndAncestryIsCalibrated) {
  const Outcome o = calibrate(MoveRules::Corrected);
  for (const auto& [name, t] : o.families) {
    EXPECT_GT(t.meanRankP, kLevel) << name;
    EXPECT_GT(t.chiSquareP, kLevel) << name;
    EXPECT_GT(t.ecdfP, kLevel) << name;
  }
  EXPECT_LT(std::fabs(o.ancestry.z), kBrierZ);
}

// The check's power, run by hand (two minutes on two cores): the first published moves
// must fail it, on the pooled off-diagonal rates.
TEST(SimulationBasedCalibration, DISABLED_FailsWithTheFirstPublishedMoves) {
  const Outcome o = calibrate(MoveRules::AsFirstPublished);
  const UniformityTest& migrants = o.families.front().second;
  EXPECT_LT(std::min({migrants.meanRankP, migrants.chiSquareP, migrants.ecdfP}), kLevel);
}

}  // namespace
}  // namespace migrastat::simulate
