#pragma once
// The genotype likelihood logL(X|S;M,t,F,p): per cell, summed from the cache
// and computed directly.
#include <vector>

#include "data/genotype_data.h"

namespace migrastat {

using AlleleFrequencies = Table3<double>;      // [population][locus][allele]
using InbreedingValues = std::vector<double>;  // [population]
using LocusLogLCache = Table2<double>;         // [individual][locus]

// log-probability of one individual's genotype at one locus given its
// ancestry, the allele frequencies p and the inbreeding values F.
double locusLogLikelihood(int ind, int locus, const IndividualTable& records, const AlleleFrequencies& p,
                          const InbreedingValues& F);

// Sum of table[i][l], individuals outer, loci inner, one running double.
double sumLocusLogL(int nInd, int nLoci, const LocusLogLCache& table);

// The total of a cache as ChainState::exactGenotypeSum defines it: the
// sequential sum of sumLocusLogL, or the exact sum of the cells rounded once.
double cacheTotal(int nInd, int nLoci, const LocusLogLCache& table, bool exact);

// The exact change from the cache old to fresh rounded once (as
// ExactSum::roundedDifference of their exact sums): the genotype part of a
// move's statistic under exact sums.
double exactCacheChange(int nInd, int nLoci, const LocusLogLCache& fresh, const LocusLogLCache& old);

// The same total computed directly, without the cache (exact: as cacheTotal
// with exact sums).
double genotypeLogLikelihood(int nInd, int nPop, int nLoci, const IndividualTable& records, const AlleleFrequencies& p,
                             const InbreedingValues& F, bool exact = false);

}  // namespace migrastat
