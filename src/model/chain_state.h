#pragma once
// The state of the chain: the current point, its proposal copies and the
// genotype log-likelihood cache.
#include <cstdint>

#include "data/genotype_data.h"
#include "model/likelihood_tables.h"

namespace migrastat {

// The current point of the chain, its proposal copies (suffix New) and the
// per-individual, per-locus genotype log-likelihood cache. The current
// ancestries and imputed alleles live in GenotypeData::individuals.
// Outside a move every New table equals its current counterpart.
struct ChainState {
  double pmat[kPopulationRows][kLocusRows][kAlleleSlots] = {};
  double pmatNew[kPopulationRows][kLocusRows][kAlleleSlots] = {};
  double Fvalue[kPopulationRows] = {};
  double FvalueNew[kPopulationRows] = {};
  double migmat[kPopulationRows][kPopulationRows] = {};  // [from][into]
  double migmatNew[kPopulationRows][kPopulationRows] = {};
  Individual individualsNew[kIndividualRows] = {};

  double logLXCache[kIndividualRows][kLocusRows] = {};
  double logLXCacheNew[kIndividualRows][kLocusRows] = {};
  double logLX = 0;
  double logLXNew = 0;
  double logLMt = 0;
  double logLMtNew = 0;
  double lastTraceLogLMt = 0;
  double lastTraceLogLX = 0;

  std::int32_t sampledCount[kPopulationRows] = {};
  // Working table of the ancestry move: individuals by [S][M][t].
  std::int32_t ancestryCounts[kPopulationRows][kPopulationRows][4] = {};
  double ancestryLogConst = 0;

  // What the tabulated moves keep up to date instead of recomputing. While
  // its sum tracker is unsettled, logLX is stale: settleLogLX forms it.
  LikelihoodTables tables;
};

// Fixed values of the model.
constexpr int nTimeClasses = 3;
constexpr double lowerBound = 0.0;
constexpr double initialFMax = 0.1;
constexpr double initialMigrationRate = 0.1;

// Accepted proposals of the allele-frequency, inbreeding and migration moves.
struct ChangeCounters {
  std::int32_t nChangesP = 0;
  std::int32_t nChangesF = 0;
  std::int32_t nChangesM = 0;
};

}  // namespace migrastat
