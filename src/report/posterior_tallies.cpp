#include "report/posterior_tallies.h"

#include <cstring>

namespace migrastat {
namespace {

// Running mean and sample variance (denominator n - 1) of one cell.
void updateMoments(double& mean, double& var, double x, int n) {
  const double prevMean = mean;
  const double newMean = prevMean + (x - prevMean) / n;
  if (n >= 2) {
    const double change = newMean - prevMean;
    var = (1 - 1.0 / (n - 1)) * var + n * (change * change);
  }
  mean = newMean;
}

// Bin b in 1..20 with (b - 1)/20 <= x < b/20; 1 itself also counts in bin 20.
void countUnitBin(std::int32_t* bins, double x) {
  if (!(x >= 0 && x <= 1)) return;
  if (x == 1) {
    ++bins[histBins];
    return;
  }
  int b = static_cast<int>(x * histBins) + 1;
  if (b > histBins) b = histBins;
  while (b > 1 && !(static_cast<double>(b - 1) / histBins <= x)) --b;
  while (b < histBins && !(x < static_cast<double>(b) / histBins)) ++b;
  if (static_cast<double>(b - 1) / histBins <= x && x < static_cast<double>(b) / histBins) ++bins[b];
}

// Inbreeding bins b in -19..20 over [-1, 1], stored at [b + 19].
void countInbreedingBin(std::int32_t* bins, double x) {
  if (!(x >= -1 && x <= 1)) return;
  if (x == 1) {
    ++bins[histBins + 19];
    return;
  }
  for (int b = -19; b <= histBins; ++b)
    if (static_cast<double>(b - 1) / histBins <= x && x < static_cast<double>(b) / histBins) {
      ++bins[b + 19];
      return;
    }
}

}  // namespace

void resetTallies(PosteriorTallies& t) { std::memset(static_cast<void*>(&t), 0, sizeof t); }

void recordSample(PosteriorTallies& t, const GenotypeData& data, const ChainState& chain, TextSink& report) {
  const int P = data.nPops, L = data.nLoci, N = data.nIndividuals;
  const int n = ++t.sampleCount;

  for (int p = 1; p <= P; ++p)
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < data.nAlleles[l]; ++a) {
        const double x = chain.pmat[p][l][a];
        if (x < 0 || x > 1) {
          report.line("pmat is not bound between 0 and 1.");
          report.flush();
        }
        countUnitBin(t.pmatHist[p][l][a], x);
        updateMoments(t.pmatMean[p][l][a], t.pmatVar[p][l][a], x, n);
      }

  for (int p = 1; p <= P; ++p) {
    const double x = chain.Fvalue[p];
    if (x < -1 || x > 1) {
      report.line("Fvalue is not bound between -1 and 1.");
      report.flush();
      report << "  population " << p << " has an Fvalue of " << x << '\n';
    }
    countInbreedingBin(t.FvalueHist[p], x);
    updateMoments(t.FvalueMean[p], t.FvalueVar[p], x, n);
  }

  for (int k = 1; k <= N; ++k) {
    const Individual& r = data.individuals[k];
    ++t.assignCount[k][r.sourcePop][r.migrantTime];
  }

  for (int k = 1; k <= N; ++k) {
    if (data.hasMissing[k] != 1) continue;
    for (int l = 1; l <= L; ++l)
      if (data.missingGenotype[k][l] == 1) {
        ++t.missingAlleleCount[k][l][data.individuals[k].genotype[l][0]];
        ++t.missingAlleleCount[k][l][data.individuals[k].genotype[l][1]];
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
      updateMoments(t.migmatMean[i][j], t.migmatVar[i][j], x, n);
    }

  const int slot = t.storeNext;
  t.storedLogLMt[slot] = chain.logLMt;
  t.storedLogLX[slot] = chain.logLX;
  t.storedLogLTotal[slot] = chain.logLMt + chain.logLX;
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
      for (int time = 0; time < 3; ++time) t.popAssignSum[S][p][time] += t.assignCount[k][p][time];
  }
  t.nStored = t.storeWrapped ? storeCapacity : t.storeNext;
}

}  // namespace migrastat
