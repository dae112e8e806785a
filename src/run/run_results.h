#pragma once
// The estimates of one completed run as plain tables, for front ends that
// write them as a results file or draw them. They are the report's numbers at
// full precision: the same tallies, the same interval positions in the sorted
// stored samples; printed with six significant digits they read as the report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/chain_state.h"
#include "model/move_rules.h"
#include "report/posterior_tallies.h"
#include "sampler/coupled_chains.h"
#include "sampler/joint_move.h"
#include "sampler/redraw_move.h"
#include "run/run_settings.h"

namespace migrastat {

struct MeanSd {
  double mean = 0;
  double sd = 0;
};

// A migration rate: mean and sd of every sample, and the 95% interval of the
// stored samples as the report gives it ((0, 0) when none was stored).
struct RateEstimate {
  double mean = 0;
  double sd = 0;
  double lower = 0;
  double upper = 0;
};

struct IndividualResult {
  std::string label;
  int sampledPopulation = 0;  // index into RunResults::populations
  // Samples that had the individual descend from source population p
  // (index into populations) at time class t: counts[p][t].
  std::vector<std::vector<std::int32_t>> counts;
  // The most sampled (source, time); the first in population, then time
  // order among equals.
  int assignedSource = 0;
  int assignedTime = 0;
};

// Of results pooled over several chains (run --chains): their seeds,
// whether they agree, and the verdict of their summary, line by line. Outside
// RunResults, so that std::optional can construct it (a nested class with
// default member initialisers is not yet complete inside its enclosing one).
struct PooledChainsInfo {
  std::vector<std::int32_t> seeds;
  bool agree = true;
  std::vector<std::string> verdict;
};

struct RunResults {
  // What the run was asked.
  std::string genotypeFile;
  std::int32_t seed = 0;  // as entered
  RunSettings settings;
  std::string switches;  // twelve 0/1 characters, box 1 first
  MoveRules moveRules = MoveRules::Corrected;

  // Labels in order of first appearance in the genotype file.
  std::vector<std::string> populations;
  std::vector<std::string> loci;
  std::vector<std::vector<std::string>> alleles;  // [locus][allele]

  std::int32_t sampleCount = 0;    // sampled states tallied
  std::int32_t storedSamples = 0;  // of which the last ones kept for the intervals

  std::vector<std::vector<RateEstimate>> migration;                 // [from][into]
  std::vector<MeanSd> inbreeding;                                   // [population]
  std::vector<std::vector<std::vector<MeanSd>>> alleleFrequencies;  // [population][locus][allele]
  std::vector<IndividualResult> individuals;

  // Accepted proposals over all iterations, burn-in included; each of these
  // moves makes one proposal per iteration.
  ChangeCounters changes;

  // The deviance of the sampled states: -2 x the mean of their total
  // log-likelihood, and the sd of -2 logL (0 with fewer than two samples).
  double deviance = 0;
  double devianceSd = 0;

  // Only for a run with --tune.
  std::optional<TunedWindows> tuning;

  // The stored samples (the last storedSamples of them) in the order they
  // were drawn, for trace plots: the iteration each was drawn at, its
  // log-likelihoods and its migration rates [from][into][sample].
  std::vector<std::int64_t> storedIterations;
  std::vector<double> storedLogLMt, storedLogLX, storedLogLTotal;
  std::vector<std::vector<std::vector<double>>> storedMigration;

  // With --heated: the ladder and the swaps of each adjacent pair (empty
  // betas for a run without).
  HeatedLadder heated;
  std::vector<SwapCounts> swaps;
  // With --heated and --tune: the windows each temperature tuned and sampled
  // with, temperature 0 (the cold chain's, the report's) first; else empty.
  std::vector<ProposalWindows> heatedWindows;

  // Only for results pooled over several chains (run --chains).
  using PooledChains = PooledChainsInfo;
  std::optional<PooledChains> pooled;
  // With --joint-every: its interval and the cold chain's joint moves
  // (interval 0 for a run without).
  std::int32_t jointInterval = 0;
  JointMoveCounts joint;
  // With --redraw-every: its interval and the cold chain's redraw moves by
  // population (interval 0 for a run without).
  std::int32_t redrawInterval = 0;
  RedrawMoveCounts redraw;
  // The allele-frequency proposals of an iteration: the loci with the
  // allele-frequency sweep (alleleSweep), else 1.
  std::int32_t frequencyProposals = 1;
  bool alleleSweep = false;
};

// Fills results from a finished run's tables (after finishTallies) and the
// settings it ran with. Reads only; allocates the tables of results.
void collectRunResults(const PosteriorTallies& tallies, const GenotypeData& data, const ChangeCounters& changes,
                       const RunSettings& settings, RunResults& results);

// The individual's posterior probability of (source, time): its count over
// the number of samples, 0 when nothing was sampled.
double assignmentProbability(const RunResults& results, const IndividualResult& individual, int source, int time);

}  // namespace migrastat
