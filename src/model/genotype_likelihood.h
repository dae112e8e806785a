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

// The same total computed directly, without the cache.
double genotypeLogLikelihood(int nInd, int nPop, int nLoci, const IndividualTable& records, const AlleleFrequencies& p,
                             const InbreedingValues& F);

}  // namespace migrastat
