#pragma once
// Simulation-based calibration (Talts et al. 2018) of the whole chain: data
// sets drawn from the prior the chain targets (simulateFromPrior), each
// analysed by a run, and the rank of every true value among the run's
// sampled states. For a chain that samples the posterior the ranks are
// uniform and the ancestry probabilities calibrated.
#include <cstdint>
#include <string>
#include <vector>

#include "model/move_rules.h"
#include "simulate/simulation_model.h"

namespace migrastat::simulate {

// The sampled states of a run are the draws ranked: nDraws of them, one every
// thin iterations after the burn-in.
struct CalibrationLength {
  int burnIn = 2000;
  int thin = 20;
  int nDraws = 99;
  // Further independent chains per data set, each compared with the ranked
  // one, to tell a chain trapped in another mode (CalibrationRun::trapped).
  int furtherChains = 0;
};

// Parameters ranked together, one vector of ranks (0..nDraws) per data set.
struct RankFamily {
  std::string name;
  std::vector<std::vector<int>> ranks;  // [data set][parameter]
};

// One individual's true class and its posterior probabilities over the
// classes (source population - 1) * 3 + time: from the run's results, and
// from the first and second halves of the sampled states.
struct AncestryCall {
  int truth = 0;
  std::vector<double> probability, firstHalf, secondHalf;
};

struct CalibrationRun {
  RankFamily migrants{"off-diagonal migration rates", {}};
  RankFamily stayers{"non-migration rates", {}};
  RankFamily inbreeding{"F", {}};
  RankFamily frequencies{"allele frequencies", {}};
  std::vector<std::vector<AncestryCall>> ancestry;  // [data set][individual]
  int redraws = 0;                                  // prior draws discarded for an unobserved allele
  // [data set]: a further chain disagreed with the ranked one. Which data sets
  // these are depends on the data and the chains' own draws alone, not on the
  // truth, so the other data sets' truths are still posterior draws.
  std::vector<bool> trapped;
};

// The run restricted to the data sets whose chains agreed.
CalibrationRun withoutTrapped(const CalibrationRun& run);

// Draws nDataSets data sets from the prior of the design (request's
// populations, individuals, loci, alleles and missing fraction), the k-th
// with simulation seed firstSeed + k and run seed firstSeed + k + 1, and
// ranks the truth of each among the draws of one run with the given moves;
// the data sets are shared out among threads, with the same result for any
// number of them.
// Ranked: every migration rate, every F, and per population the frequency
// of the first allele of the first locus and of the last allele of the
// last locus.
CalibrationRun runCalibration(const SimulationRequest& design, int nDataSets, std::uint64_t firstSeed,
                              const CalibrationLength& length, MoveRules rules, const std::string& workDir,
                              int threads = 1);

// Tests of one family's pooled ranks for uniformity, with the ranks of a data
// set counted as one correlated cluster: its ranks are not independent of
// each other, but the data sets are.
struct UniformityTest {
  double meanRank = 0;     // of (rank + 0.5) / (nDraws + 1), 0.5 expected
  double meanRankP = 1;    // two-sided, from the spread of the per-data-set means
  double lowestShare = 0;  // the lowest bin's count over its expected count
  double chiSquare = 0;    // over the bins, divided by the design effect (Rao and Scott 1981)
  double chiSquareP = 1;
  double ecdfMaxZ = 0;  // the ECDF's largest standardised distance from the diagonal at the bin edges
  double ecdfP = 1;     // Bonferroni over the edges: a simultaneous band
  std::vector<int> histogram;
};
UniformityTest testUniformity(const RankFamily& family, int nDraws, int bins);

// Brier score of the ancestry probabilities against the true classes, and its
// standardised excess over what calibrated probabilities give: z = 0
// expected, positive when they are over-confident. The expected score uses
// the product of the two halves' probabilities, which unlike the square of
// the whole's carries no bias from the finite number of draws.
struct BrierTest {
  double score = 0;     // mean over individuals
  double expected = 0;  // mean over individuals
  double z = 0;
};
BrierTest testAncestry(const std::vector<std::vector<AncestryCall>>& ancestry);

// The regularised upper incomplete gamma function Q(a, x): the chi-square
// distribution's upper tail is Q(df / 2, x / 2).
double upperGammaQ(double a, double x);

}  // namespace migrastat::simulate
