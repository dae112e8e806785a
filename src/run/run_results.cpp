/*
 * Turns the tallies of a finished run into the 0-based result tables that front ends read.
 * collectRunResults copies settings and labels, derives means, standard deviations and intervals
 * from the tallies, has collectStoredSamples unroll the sample ring into drawing order, and picks
 * each individual's most sampled source and time class. The tallies' means and variances must be
 * final by then. assignmentProbability later works from the filled results alone.
 */
#include "run/run_results.h"

#include <cmath>

#include "numeric/sorting.h"
#include "report/summary_sections.h"

namespace migrastat {

namespace {

void collectStoredSamples(const PosteriorTallies& t, int P, const RunSettings& settings, RunResults& r) {
  const int n = t.nStored;
  // Samples are drawn at the multiples of the sampling frequency after the
  // burn-in; the ring holds the last n of them, the oldest at storeNext once
  // it has wrapped.
  const std::int64_t f = settings.samplingFrequency;
  // The first multiple of f strictly after the burn-in: 999999 with f = 2000 gives (499 + 1) *
  // 2000 = 1000000, while a burn-in of 1000000 gives 1002000. A negative burn-in makes iteration 0
  // the first sample. f must not be 0.
  const std::int64_t first = settings.burnIn < 0 ? 0 : (settings.burnIn / f + 1) * f;
  const int start = t.storeWrapped ? t.storeNext : 0;
  r.storedIterations.resize(static_cast<std::size_t>(n));
  r.storedLogLMt.resize(static_cast<std::size_t>(n));
  r.storedLogLX.resize(static_cast<std::size_t>(n));
  r.storedLogLTotal.resize(static_cast<std::size_t>(n));
  r.storedMigration.assign(static_cast<std::size_t>(P),
                           std::vector<std::vector<double>>(static_cast<std::size_t>(P), std::vector<double>(n)));
  for (int s = 0; s < n; ++s) {
    const int slot = (start + s) % storeCapacity;
    // With 5 samples drawn and 3 kept, s = 0 is the third sample, at first + 2 * f. The cast
    // widens before the multiplication, so the product is not cut to 32 bits.
    r.storedIterations[s] = first + (static_cast<std::int64_t>(t.sampleCount) - n + s) * f;
    r.storedLogLMt[s] = t.storedLogLMt[slot];
    r.storedLogLX[s] = t.storedLogLX[slot];
    r.storedLogLTotal[s] = t.storedLogLTotal[slot];
    for (int i = 1; i <= P; ++i)
      for (int j = 1; j <= P; ++j) r.storedMigration[i - 1][j - 1][s] = t.migmatStore[i][j][slot];
  }
}

}  // namespace

void collectRunResults(const PosteriorTallies& t, const GenotypeData& data, const ChangeCounters& changes,
                       const RunSettings& settings, RunResults& r) {
  r.settings = settings;
  // Undoes the negation made when the settings were read: idum -10 gives seed 10. Unsigned
  // arithmetic keeps -2^31 from overflowing.
  r.seed = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(settings.idum));
  const GenotypeLabels& labels = *data.labels;
  const int P = data.nPops, L = data.nLoci, N = data.nIndividuals;
  // Tables are 1-based, the results 0-based.
  r.populations.clear();
  for (int p = 1; p <= P; ++p) r.populations.push_back(*labels.populationLabels.labelAt(p));
  r.loci.clear();
  r.alleles.assign(static_cast<std::size_t>(L), {});
  for (int l = 1; l <= L; ++l) {
    r.loci.push_back(*labels.locusLabels.labelAt(l));
    // Alleles are 0-based in the tables too; only their labels count from 1.
    for (int a = 0; a < data.nAlleles[l]; ++a) r.alleles[l - 1].push_back(*labels.alleleLabels[l].labelAt(a + 1));
  }
  r.sampleCount = t.sampleCount;
  r.storedSamples = t.nStored;
  r.changes = changes;
  r.deviance = -2 * t.logLTotalMean;
  r.devianceSd = 2 * std::sqrt(t.logLTotalVar);

  std::vector<double> sorted(static_cast<std::size_t>(t.nStored));
  const IntervalIndices interval = intervalIndices(t.nStored);
  r.migration.assign(static_cast<std::size_t>(P), std::vector<RateEstimate>(static_cast<std::size_t>(P)));
  for (int i = 1; i <= P; ++i)
    for (int j = 1; j <= P; ++j) {
      RateEstimate& e = r.migration[i - 1][j - 1];
      e.mean = t.migmatMean[i][j];
      e.sd = std::sqrt(t.migmatVar[i][j]);
      if (t.nStored > 0) {
        // The sort works on a copy, since a slot must keep meaning the same sample in every series
        // of the ring. Wrapping needs no care here, as sorting discards the order.
        for (int k = 0; k < t.nStored; ++k) sorted[k] = t.migmatStore[i][j][k];
        sortAscending(sorted.data(), t.nStored);
        e.lower = sorted[interval.low];
        e.upper = sorted[interval.high];
      }
    }

  r.inbreeding.clear();
  r.alleleFrequencies.assign(static_cast<std::size_t>(P), {});
  for (int p = 1; p <= P; ++p) {
    r.inbreeding.push_back({t.FvalueMean[p], std::sqrt(t.FvalueVar[p])});
    auto& byLocus = r.alleleFrequencies[p - 1];
    byLocus.assign(static_cast<std::size_t>(L), {});
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < data.nAlleles[l]; ++a)
        byLocus[l - 1].push_back({t.pmatMean[p][l][a], std::sqrt(t.pmatVar[p][l][a])});
  }

  collectStoredSamples(t, P, settings, r);

  r.individuals.assign(static_cast<std::size_t>(N), {});
  for (int k = 1; k <= N; ++k) {
    IndividualResult& ind = r.individuals[k - 1];
    ind.label = *labels.individualLabels.labelAt(k);
    ind.sampledPopulation = data.individuals[k].sampledPop - 1;
    ind.counts.assign(static_cast<std::size_t>(P), std::vector<std::int32_t>(nTimeClasses));
    // Starting at -1 lets the first cell win even when its count is 0. The strict comparison below
    // keeps the earlier of equals: counts 40, 60, 60 choose the second.
    std::int32_t best = -1;
    for (int p = 1; p <= P; ++p)
      for (int time = 0; time < nTimeClasses; ++time) {
        const std::int32_t count = t.assignCount(k, p, time);
        ind.counts[p - 1][time] = count;
        if (count > best) {
          best = count;
          ind.assignedSource = p - 1;
          ind.assignedTime = time;
        }
      }
  }
}

double assignmentProbability(const RunResults& results, const IndividualResult& individual, int source, int time) {
  // Guards the division. source and time are 0-based and index counts directly, so both must be in
  // range.
  if (results.sampleCount <= 0) return 0;
  return static_cast<double>(individual.counts[source][time]) / results.sampleCount;
}

}  // namespace migrastat
