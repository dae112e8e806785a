#include "run/run_results.h"

#include <cmath>

#include "numeric/sorting.h"
#include "report/summary_sections.h"

namespace migrastat {

void collectRunResults(const PosteriorTallies& t, const GenotypeData& data, const ChangeCounters& changes,
                       RunResults& r) {
  const GenotypeLabels& labels = *data.labels;
  const int P = data.nPops, L = data.nLoci, N = data.nIndividuals;
  // Tables are 1-based, the results 0-based.
  r.populations.clear();
  for (int p = 1; p <= P; ++p) r.populations.push_back(*labels.populationLabels.labelAt(p));
  r.loci.clear();
  r.alleles.assign(static_cast<std::size_t>(L), {});
  for (int l = 1; l <= L; ++l) {
    r.loci.push_back(*labels.locusLabels.labelAt(l));
    for (int a = 0; a < data.nAlleles[l]; ++a) r.alleles[l - 1].push_back(*labels.alleleLabels[l].labelAt(a + 1));
  }
  r.sampleCount = t.sampleCount;
  r.storedSamples = t.nStored;
  r.changes = changes;

  std::vector<double> sorted(static_cast<std::size_t>(t.nStored));
  const IntervalIndices interval = intervalIndices(t.nStored);
  r.migration.assign(static_cast<std::size_t>(P), std::vector<RateEstimate>(static_cast<std::size_t>(P)));
  for (int i = 1; i <= P; ++i)
    for (int j = 1; j <= P; ++j) {
      RateEstimate& e = r.migration[i - 1][j - 1];
      e.mean = t.migmatMean[i][j];
      e.sd = std::sqrt(t.migmatVar[i][j]);
      if (t.nStored > 0) {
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

  r.individuals.assign(static_cast<std::size_t>(N), {});
  for (int k = 1; k <= N; ++k) {
    IndividualResult& ind = r.individuals[k - 1];
    ind.label = *labels.individualLabels.labelAt(k);
    ind.sampledPopulation = data.individuals[k].sampledPop - 1;
    ind.counts.assign(static_cast<std::size_t>(P), std::vector<std::int32_t>(nTimeClasses));
    std::int32_t best = -1;
    for (int p = 1; p <= P; ++p)
      for (int time = 0; time < nTimeClasses; ++time) {
        const std::int32_t count = t.assignCount[k][p][time];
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
  if (results.sampleCount <= 0) return 0;
  return static_cast<double>(individual.counts[source][time]) / results.sampleCount;
}

}  // namespace migrastat
