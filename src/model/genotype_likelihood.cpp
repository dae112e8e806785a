/*
 * Computes the log-probability of each genotype from its individual's ancestry, and totals such
 * cells either from a cache or directly. The cell formula depends on whether both alleles come
 * from one population or one each from source and sampled population. Totals are a plain running
 * sum or an exact sum rounded once, as the caller chooses.
 */
#include "model/genotype_likelihood.h"

#include <cmath>

#include "numeric/constants.h"
#include "numeric/exact_sum.h"

namespace migrastat {
namespace {

// Drawn from population M with inbreeding F.
double ownPopulationCell(int a, int b, const double* pM, double F) {
  if (a == b) {
    const double q = pM[a];
    // With q = 0.5 and F = 0.1 the probability is 0.225 + 0.05 = 0.275.
    return std::log(q * q * (1 - F) + F * q);
  }
  return std::log(pM[a]) + kLogTwo + std::log(pM[b]) + std::log(1 - F);
}

// One allele from the source population M, one from the sampled population S.
double migrantOffspringCell(int a, int b, const double* pM, const double* pS) {
  if (a == b) return std::log(pM[a] * pS[a]);
  // Either allele may be the one from M, so both assignments are added: frequencies 0.6 and 0.4 in
  // M with 0.1 and 0.9 in S give 0.54 + 0.04 = 0.58.
  return std::log(pM[a] * pS[b] + pM[b] * pS[a]);
}

}  // namespace

double locusLogLikelihood(int ind, int locus, const IndividualTable& records, const AlleleFrequencies& p,
                          const InbreedingValues& F) {
  const Individual& r = records[ind];
  const int a = r.genotype[locus][0];
  const int b = r.genotype[locus][1];
  const int M = r.sourcePop;
  // Tested first, so a record whose source is its sampled population is scored here whatever its
  // migrantTime.
  if (M == r.sampledPop || r.migrantTime == 1) return ownPopulationCell(a, b, p[M][locus], F[M]);
  if (r.migrantTime >= 2) return migrantOffspringCell(a, b, p[M][locus], p[r.sampledPop][locus]);
  return 0.0;
}

// The order of additions is part of the result, since floating-point sums depend on it;
// sequentialCacheSum and summarisedCacheSum reproduce this same order.
double sumLocusLogL(int nInd, int nLoci, const LocusLogLCache& table) {
  double sum = 0;
  for (int i = 1; i <= nInd; ++i)
    for (int l = 1; l <= nLoci; ++l) sum += table[i][l];
  return sum;
}

double cacheTotal(int nInd, int nLoci, const LocusLogLCache& table, bool exact) {
  if (!exact) return sumLocusLogL(nInd, nLoci, table);
  ExactSum sum;
  for (int i = 1; i <= nInd; ++i)
    for (int l = 1; l <= nLoci; ++l) sum.add(table[i][l]);
  return sum.rounded();
}

double exactCacheChange(int nInd, int nLoci, const LocusLogLCache& fresh, const LocusLogLCache& old) {
  ExactSum a, b;
  for (int i = 1; i <= nInd; ++i)
    for (int l = 1; l <= nLoci; ++l) {
      a.add(fresh[i][l]);
      b.add(old[i][l]);
    }
  return ExactSum::roundedDifference(a, b);
}

double genotypeLogLikelihood(int nInd, int nPop, int nLoci, const IndividualTable& records, const AlleleFrequencies& p,
                             const InbreedingValues& F, bool exact) {
  if (exact) {
    ExactSum sum;
    for (int i = 1; i <= nInd; ++i) {
      const Individual& r = records[i];
      // The source indexes p and F, so the range test must come before the cell is computed.
      if (r.sourcePop < 1 || r.sourcePop > nPop) continue;
      for (int l = 1; l <= nLoci; ++l) sum.add(locusLogLikelihood(i, l, records, p, F));
    }
    return sum.rounded();
  }
  double sum = 0;
  for (int i = 1; i <= nInd; ++i) {
    const Individual& r = records[i];
    // Only records whose source is one of the populations add anything.
    if (r.sourcePop < 1 || r.sourcePop > nPop) continue;
    // One running double over individuals and then loci, as in sumLocusLogL; subtotals per
    // individual could round differently.
    for (int l = 1; l <= nLoci; ++l) sum += locusLogLikelihood(i, l, records, p, F);
  }
  return sum;
}

}  // namespace migrastat
