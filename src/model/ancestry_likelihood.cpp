/*
 * Scores all individuals' ancestries against the migration rates. Both whole-table functions tally
 * the individuals by class, source and sampled population into a scratch table lent by the
 * records, then add count times log rate. The tally is zeroed and refilled on each call, so
 * nothing carries over. The count ratio instead reads a table its caller supplies, indexed in
 * another order.
 */
#include "model/ancestry_likelihood.h"

#include <cmath>

#include "model/chain_state.h"
#include "numeric/log_gamma.h"

namespace migrastat {
namespace {

// The individuals by [t][from][into], those whose ancestry is within range.
void countAncestries(int nInd, int nPop, const IndividualTable& records, Table3<std::int32_t>& n) {
  for (int t = 0; t < nTimeClasses; ++t)
    for (int i = 0; i <= nPop; ++i)
      for (int j = 0; j <= nPop; ++j) n[t][i][j] = 0;
  for (int k = 1; k <= nInd; ++k) {
    const Individual& r = records[k];
    // The test must precede the increment, because these three values index the table.
    if (r.sourcePop < 1 || r.sourcePop > nPop || r.sampledPop < 1 || r.sampledPop > nPop || r.migrantTime < 0 ||
        r.migrantTime > 2)
      continue;
    ++n[r.migrantTime][r.sourcePop][r.sampledPop];
  }
}

}  // namespace

double ancestryLogLikelihood(int nInd, int nPop, const IndividualTable& records, const MigrationMatrix& m,
                             double constTerm) {
  Table3<std::int32_t>& n = records.ancestryCountScratch();  // [t][from][into]
  countAncestries(nInd, nPop, records, n);
  double L = constTerm;
  for (int t = 1; t <= 2; ++t)
    for (int i = 1; i <= nPop; ++i)
      for (int j = 1; j <= nPop; ++j) {
        if (j == i) continue;
        const int count = n[t][i][j];
        // The subtracted term is ln count!: 3 offspring (t = 2) at rate 0.02 add 3 ln 0.04 - ln 6.
        L += count * std::log(t * m[i][j]) - logGamma(static_cast<float>(count + 1));
      }
  for (int i = 1; i <= nPop; ++i) {
    double s = 0;
    for (int j = 1; j <= nPop; ++j) {
      if (j == i) continue;
      double weight = 1;
      // Weights 1 and 2 match the factor t above: rates 0.05 and 0.04 into i give s = 0.27, a stay
      // probability of 0.73.
      for (int k = 1; k <= nTimeClasses - 1; ++k) {
        s += weight * m[j][i];
        weight *= 2;
      }
    }
    const int count = n[0][i][i];
    L += count * std::log(1 - s) - logGamma(static_cast<float>(count + 1));
  }
  return L;
}

double ancestryLogProbability(int nInd, int nPop, const IndividualTable& records, const MigrationMatrix& m) {
  Table3<std::int32_t>& n = records.ancestryCountScratch();  // [t][from][into]
  countAncestries(nInd, nPop, records, n);
  double L = 0;
  for (int t = 1; t <= 2; ++t)
    for (int i = 1; i <= nPop; ++i)
      for (int j = 1; j <= nPop; ++j)
        if (j != i && n[t][i][j] != 0) L += n[t][i][j] * std::log(t * m[i][j]);
  for (int i = 1; i <= nPop; ++i) {
    // Skipped so that a zero count does not multiply an infinite logarithm into NaN.
    if (n[0][i][i] == 0) continue;
    double s = 0;
    for (int j = 1; j <= nPop; ++j)
      if (j != i) s += 3 * m[j][i];
    L += n[0][i][i] * std::log(1 - s);
  }
  return L;
}

double ancestryCountRatio(int ind, const AncestryCounts& counts, const IndividualTable& current,
                          const IndividualTable& proposed) {
  const Individual& c = current[ind];
  const Individual& p = proposed[ind];
  // The current cell must include ind itself, which keeps the divisor at 1 or more. Moving from a
  // cell of 2 to one of 4 gives ln(5/2).
  const double quotient = static_cast<double>(counts[p.sampledPop][p.sourcePop][p.migrantTime] + 1) /
                          static_cast<double>(counts[c.sampledPop][c.sourcePop][c.migrantTime]);
  return std::log(quotient);
}

}  // namespace migrastat
