#include "report/posterior_tallies.h"

#include <array>
#include <cmath>
#include <cstring>

namespace migrastat {
namespace {

// Running mean and sample variance (denominator n - 1) of one cell at the
// n-th sample: mean + (x - mean) / n, and, from the second sample on,
// (1 - 1/(n - 1)) var + n (change * change). The factor and n as a double are
// the same for every cell of a sample, so the caller forms them once:
// keep = 1 - 1.0 / (n - 1) and dn = n (exact) are the values the expression
// forms cell by cell, and the division by n stays a division.
struct MomentStep {
  int n;
  double dn;
  double keep;
};

MomentStep momentStep(int n) { return {n, static_cast<double>(n), n >= 2 ? 1 - 1.0 / (n - 1) : 0.0}; }

inline void updateMoments(double& mean, double& var, double x, const MomentStep& s) {
  const double prevMean = mean;
  const double newMean = prevMean + (x - prevMean) / s.dn;
  if (s.n >= 2) {
    const double change = newMean - prevMean;
    var = s.keep * var + s.dn * (change * change);
  }
  mean = newMean;
}

// The same over a row of cells; without branches in the loop, so that the
// compiler may take two cells at a time (each lane rounds as the scalar
// operation does).
void updateMomentRow(double* __restrict mean, double* __restrict var, const double* __restrict x, int count,
                     const MomentStep& s) {
  if (s.n >= 2) {
    for (int a = 0; a < count; ++a) {
      const double prevMean = mean[a];
      const double newMean = prevMean + (x[a] - prevMean) / s.dn;
      const double change = newMean - prevMean;
      var[a] = s.keep * var[a] + s.dn * (change * change);
      mean[a] = newMean;
    }
  } else {
    for (int a = 0; a < count; ++a) mean[a] = mean[a] + (x[a] - mean[a]) / s.dn;
  }
}

// The bin edges b / 20 for b in -20..21, divided once by the compiler: IEEE
// division rounds correctly, so each entry is the double the division at run
// time gives.
constexpr int kEdgeOffset = 20;
constexpr auto kEdges = [] {
  std::array<double, 2 * kEdgeOffset + 2> edges{};
  for (int b = -kEdgeOffset; b <= kEdgeOffset + 1; ++b) edges[b + kEdgeOffset] = static_cast<double>(b) / histBins;
  return edges;
}();
constexpr double edge(int b) { return kEdges[b + kEdgeOffset]; }

// Bin b in 1..20 with (b - 1)/20 <= x < b/20; 1 itself also counts in bin 20;
// 0 for a value outside [0, 1] (or NaN), which enters no bin.
// The first guess g = trunc(fl(20 x)) + 1 is off by at most one: with
// x in [e(k-1), e(k)), e(j) = fl(j/20) = (j/20)(1 + d), |d| <= u = 2^-53,
// fl(20 x) >= 20 e(k-1) (1 - u) >= (k-1)(1-u)^2 > k - 2 and
// fl(20 x) < 20 e(k) (1 + u) <= k (1+u)^2 < k + 1 (k <= 20), so g is k - 1,
// k or k + 1. One comparison with each neighbouring edge puts it right:
// x < e(g-1) only when g = k + 1, x >= e(g) only when g = k - 1. For x = 1,
// g = 21 stays (e(20) = 1 <= x < e(21)) and is counted in bin 20.
inline int unitBin(double x) {
  if (!(x >= 0 && x <= 1)) return 0;
  const int g = static_cast<int>(x * histBins) + 1;
  const int b = g - (x < edge(g - 1)) + (x >= edge(g));
  return b > histBins ? histBins : b;
}

void countUnitBin(std::int32_t* bins, double x) {
  if (const int b = unitBin(x)) ++bins[b];
}

// Inbreeding bins b in -19..20 over [-1, 1], stored at [b + 19]: the one b
// with (b - 1)/20 <= x < b/20 (the edges increase, so at most one), found
// from a first guess by stepping along the edges.
void countInbreedingBin(std::int32_t* bins, double x) {
  if (!(x >= -1 && x <= 1)) return;
  if (x == 1) {
    ++bins[histBins + 19];
    return;
  }
  int b = static_cast<int>(std::floor(x * histBins)) + 1;
  if (b < -19) b = -19;
  if (b > histBins) b = histBins;
  while (b > -19 && !(edge(b - 1) <= x)) --b;
  while (b < histBins && !(x < edge(b))) ++b;
  if (edge(b - 1) <= x && x < edge(b)) ++bins[b + 19];
}

}  // namespace

void PosteriorTallies::shapeTables(const TableShape& shape) {
  const auto P = static_cast<std::size_t>(shape.populationRows), L = static_cast<std::size_t>(shape.locusRows),
             A = static_cast<std::size_t>(shape.alleleSlots), N = static_cast<std::size_t>(shape.individualRows);
  sampleCount = 0;
  pmatMean.resize(P, L, A);
  pmatVar.resize(P, L, A);
  pmatHist.byBin.resize(histBins + 1);
  for (Table3<std::int32_t>& bin : pmatHist.byBin) bin.resize(P, L, A);
  FvalueMean.assign(P, 0);
  FvalueVar.assign(P, 0);
  FvalueHist.resize(P, 2 * histBins);
  migmatMean.resize(P, P);
  migmatVar.resize(P, P);
  migmatHist.resize(P, P, histBins + 1);
  assignCount.byAncestry.resize(P, 3, N);
  missingAlleleCount.resize(static_cast<std::size_t>(shape.missingRows), A);
  popAssignSum.resize(P, P, 3);
  storedLogLMt.assign(storeCapacity, 0);
  storedLogLX.assign(storeCapacity, 0);
  storedLogLTotal.assign(storeCapacity, 0);
  migmatStore.resize(P, P, storeCapacity);
  storeNext = 0;
  storeWrapped = false;
  nStored = 0;
  logLTotalMean = 0;
  logLTotalVar = 0;
}

void resetTallies(PosteriorTallies& t) {
  t.sampleCount = 0;
  t.pmatMean.fill(0);
  t.pmatVar.fill(0);
  for (Table3<std::int32_t>& bin : t.pmatHist.byBin) bin.fill(0);
  t.FvalueMean.assign(t.FvalueMean.size(), 0);
  t.FvalueVar.assign(t.FvalueVar.size(), 0);
  t.FvalueHist.fill(0);
  t.migmatMean.fill(0);
  t.migmatVar.fill(0);
  t.migmatHist.fill(0);
  t.assignCount.byAncestry.fill(0);
  t.missingAlleleCount.fill(0);
  t.popAssignSum.fill(0);
  t.storedLogLMt.assign(t.storedLogLMt.size(), 0);
  t.storedLogLX.assign(t.storedLogLX.size(), 0);
  t.storedLogLTotal.assign(t.storedLogLTotal.size(), 0);
  t.migmatStore.fill(0);
  t.storeNext = 0;
  t.storeWrapped = false;
  t.nStored = 0;
  t.logLTotalMean = 0;
  t.logLTotalVar = 0;
}

void recordSample(PosteriorTallies& t, const GenotypeData& data, const ChainState& chain, TextSink& report) {
  const int P = data.nPops, L = data.nLoci, N = data.nIndividuals;
  const MomentStep step = momentStep(++t.sampleCount);

  for (int p = 1; p <= P; ++p)
    for (int l = 1; l <= L; ++l) {
      const int nA = data.nAlleles[l];
      const double* x = chain.pmat[p][l];
      for (int a = 0; a < nA; ++a) {
        if (x[a] < 0 || x[a] > 1) {
          report.line("pmat is not bound between 0 and 1.");
          report.flush();
        }
        if (const int b = unitBin(x[a])) ++t.pmatHist.byBin[b][p][l][a];
      }
      updateMomentRow(t.pmatMean[p][l], t.pmatVar[p][l], x, nA, step);
    }

  for (int p = 1; p <= P; ++p) {
    const double x = chain.Fvalue[p];
    if (x < -1 || x > 1) {
      report.line("Fvalue is not bound between -1 and 1.");
      report.flush();
      report << "  population " << p << " has an Fvalue of " << x << '\n';
    }
    countInbreedingBin(t.FvalueHist[p], x);
    updateMoments(t.FvalueMean[p], t.FvalueVar[p], x, step);
  }

  if (chain.tables.built) {
    // The same ancestries from the tables' compact copy of them (6 bytes an
    // individual, where an individual's record takes a cache line of its own).
    const LikelihoodTables::CompactAncestry* const ancestry = chain.tables.ancestry.data();
    for (int k = 1; k <= N; ++k) ++t.assignCount(k, ancestry[k].source, ancestry[k].time);
  } else {
    for (int k = 1; k <= N; ++k) {
      const Individual& r = data.individuals[k];
      ++t.assignCount(k, r.sourcePop, r.migrantTime);
    }
  }

  if (chain.tables.built) {
    // The same entries, in the same order, from the chain's table of them.
    const LikelihoodTables& tables = chain.tables;
    for (int e = 0; e < tables.nMissingEntries; ++e) {
      const std::int32_t(&g)[2] = data.individuals[tables.missingEntries[e][0]].genotype[tables.missingEntries[e][1]];
      ++t.missingAlleleCount[e][g[0]];
      ++t.missingAlleleCount[e][g[1]];
    }
  } else {
    int rank = 0;
    for (int k = 1; k <= N; ++k) {
      if (data.hasMissing[k] != 1) continue;
      for (int l = 1; l <= L; ++l)
        if (data.missingGenotype[k][l] == 1) {
          ++t.missingAlleleCount[rank][data.individuals[k].genotype[l][0]];
          ++t.missingAlleleCount[rank][data.individuals[k].genotype[l][1]];
          ++rank;
        }
    }
  }

  for (int i = 1; i <= P; ++i)
    for (int j = 1; j <= P; ++j) {
      const double x = chain.migmat[i][j];
      if (x < 0 || x > 1) {
        report.line("migmat is not bound between 0 and 1.");
        report.flush();
        report.line("Values for the faulty migration rates:");
        report << "Migration into " << j << '\n';
        for (int k = 1; k <= P; ++k) report << "Rate from population " << k << " is " << chain.migmat[k][j] << '\n';
      }
      countUnitBin(t.migmatHist[i][j], x);
      updateMoments(t.migmatMean[i][j], t.migmatVar[i][j], x, step);
    }

  const int slot = t.storeNext;
  t.storedLogLMt[slot] = chain.logLMt;
  t.storedLogLX[slot] = chain.logLX;
  t.storedLogLTotal[slot] = chain.logLMt + chain.logLX;
  updateMoments(t.logLTotalMean, t.logLTotalVar, chain.logLMt + chain.logLX, step);
  for (int i = 1; i <= P; ++i)
    for (int j = 1; j <= P; ++j) t.migmatStore[i][j][slot] = chain.migmat[i][j];
  if (++t.storeNext == storeCapacity) {
    t.storeNext = 0;
    t.storeWrapped = true;
  }
}

void finishTallies(PosteriorTallies& t, const GenotypeData& data) {
  for (int k = 1; k <= data.nIndividuals; ++k) {
    const int S = data.individuals[k].sampledPop;
    for (int p = 1; p <= data.nPops; ++p)
      for (int time = 0; time < nTimeClasses; ++time) t.popAssignSum[S][p][time] += t.assignCount(k, p, time);
  }
  t.nStored = t.storeWrapped ? storeCapacity : t.storeNext;
}

}  // namespace migrastat
