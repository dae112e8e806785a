#pragma once
// The ancestry likelihood logL(M,t|m) and the log-probability the heated
// chains temper.
#include <cstdint>

#include "data/genotype_data.h"

namespace migrastat {

using MigrationMatrix = Table2<double>;       // [from][into]
using AncestryCounts = Table3<std::int32_t>;  // [S][M][t]

// log L(M,t|m): the product over sampled populations of the multinomials of
// non-migrants, migrants and migrants' offspring from each source (the
// nTimeClasses classes of t).
double ancestryLogLikelihood(int nInd, int nPop, const IndividualTable& records, const MigrationMatrix& m,
                             double constTerm);

// The log-probability of the individuals' ancestries one by one, the sum of
// the logarithms of their rates: ln m[M][S] for a migrant (t = 1), ln 2m[M][S]
// for a migrant's offspring (t = 2), ln(1 - 3 sum_M m[M][S]) for a
// non-migrant. It is logL(M,t|m) without log N!/prod n!, the multinomial
// coefficient of the counts; the heated chains temper this one.
double ancestryLogProbability(int nInd, int nPop, const IndividualTable& records, const MigrationMatrix& m);

// ln((counts[S'][M'][t'] + 1) / counts[S][M][t]) for individual ind, current
// values from current, proposed ones from proposed.
double ancestryCountRatio(int ind, const AncestryCounts& counts, const IndividualTable& current,
                          const IndividualTable& proposed);

}  // namespace migrastat
