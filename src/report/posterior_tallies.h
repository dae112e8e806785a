#pragma once
// The tallies of the sampled states from which the report and the results
// are made.
#include <cstdint>
#include <vector>

#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "numeric/text_sink.h"
#include "sampler/sample_recorder.h"

namespace migrastat {

constexpr int histBins = 20;
constexpr int storeCapacity = 2000;

// Counts of the sampled allele frequencies by (population, locus, allele,
// bin 1..20), stored bin by bin: a sample adds one for every allele of every
// population, most of them in the lowest bin or two, so the counts it touches
// are the runs of one or two planes that lie in the order it visits them.
struct FrequencyHistograms {
  std::vector<Table3<std::int32_t>> byBin;  // [b][p][l][a]
  std::int32_t& operator()(int p, int l, int a, int b) { return byBin[b][p][l][a]; }
  std::int32_t operator()(int p, int l, int a, int b) const { return byBin[b][p][l][a]; }
};

// Counts of the sampled ancestries by (individual, source population,
// migrant time 0..2), stored with the individual innermost: a sample adds one
// for every individual, most of them at the same (population, time) as their
// neighbours, so the counts it touches lie mostly side by side.
struct AssignmentCounts {
  Table3<std::int32_t> byAncestry;  // [p][time][k]
  std::int32_t& operator()(int k, int p, int time) { return byAncestry[p][time][k]; }
  std::int32_t operator()(int k, int p, int time) const { return byAncestry[p][time][k]; }
};

// Everything tallied from the sampled states of a run.
struct PosteriorTallies {
  PosteriorTallies() { shapeTables(TableShape{}); }
  explicit PosteriorTallies(const TableShape& shape) { shapeTables(shape); }
  // Sizes every table for the shape, all counts zero.
  void shapeTables(const TableShape& shape);

  std::int32_t sampleCount = 0;
  Table3<double> pmatMean;  // [p][l][a]
  Table3<double> pmatVar;
  FrequencyHistograms pmatHist;    // pmatHist(p, l, a, b), bins 1..20
  std::vector<double> FvalueMean;  // [p]
  std::vector<double> FvalueVar;
  Table2<std::int32_t> FvalueHist;  // [p][b + 19]: bins -19..20
  Table2<double> migmatMean;        // [i][j]
  Table2<double> migmatVar;
  Table3<std::int32_t> migmatHist;  // [i][j][b], bins 1..20
  AssignmentCounts assignCount;     // assignCount(k, p, time)
  // By the missing genotype's rank among the missing ones (individuals
  // ascending, loci ascending, from 0: the order every reader walks them in)
  // and allele: side by side for one sample, where by (individual, locus)
  // they would lie one to a page.
  Table2<std::int32_t> missingAlleleCount;  // [rank][a]
  Table3<std::int32_t> popAssignSum;        // [S][p][time]
  std::vector<double> storedLogLMt;         // [storeCapacity]
  std::vector<double> storedLogLX;
  std::vector<double> storedLogLTotal;
  Table3<double> migmatStore;  // [i][j][storeCapacity]
  std::int32_t storeNext = 0;
  bool storeWrapped = false;
  std::int32_t nStored = 0;
  // Mean and variance (n - 1) of the total log-likelihood of every sampled
  // state, for the deviance of the results file. A checkpoint does not keep
  // them (its bytes stay those of earlier versions), and a resumed run, which
  // writes no results file, does not read them.
  double logLTotalMean = 0;
  double logLTotalVar = 0;
};

void resetTallies(PosteriorTallies& tallies);

// Folds the current state into the tallies; out-of-range values are
// reported in the report as they are found.
void recordSample(PosteriorTallies& tallies, const GenotypeData& data, const ChainState& chain, TextSink& report);

// The loop's sample step: recordSample into these tallies and this report.
class TallyRecorder final : public SampleRecorder {
 public:
  TallyRecorder(PosteriorTallies& tallies, TextSink& report) : tallies_(tallies), report_(report) {}
  void recordSample(const GenotypeData& data, const ChainState& chain) override {
    migrastat::recordSample(tallies_, data, chain, report_);
  }

 private:
  PosteriorTallies& tallies_;
  TextSink& report_;
};

// After the last iteration: population sums and the number of stored samples.
void finishTallies(PosteriorTallies& tallies, const GenotypeData& data);

}  // namespace migrastat
