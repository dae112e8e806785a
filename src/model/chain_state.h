#pragma once
// The state of the chain: the current point, its proposal copies and the
// genotype log-likelihood cache.
#include <cstdint>
#include <vector>

#include "data/genotype_data.h"
#include "model/likelihood_tables.h"

namespace migrastat {

// Working tables of the moves: what one proposal forms before its move
// decides on it, and nothing the chain keeps. Sized with the chain so that
// no move allocates.
struct MoveScratch {
  // The joint move's: [locus][allele] and [population].
  Table2<double> sampleFrequencies, alphaAbsorbed, alphaReleased, logJ, logS, homozygoteS;
  std::vector<std::int32_t> fromSourceBefore, fromSourceAfter;
  std::vector<double> shares;
  // The redraw move's: log cells of j's individuals as migrants and
  // migrants' offspring, [individual][2 source + t - 1]; the running allele
  // counts of the non-migrants drawn, [locus][allele] and [locus]; the running
  // descendants of each source, [population]; one individual's class
  // probabilities, [class].
  Table2<double> redrawCells;
  Table2<std::int32_t> redrawAlleles;
  std::vector<std::int32_t> redrawTotals, redrawUrn;
  std::vector<double> redrawWeights;
  // The tabulated allele move's logarithms of a proposal, [allele], and its
  // proposed cells in the order of its users.
  std::vector<double> logNew, homNew;
  std::vector<double> proposedCells;
  // The tabulated inbreeding move's homozygote values of one proposal, each
  // valid while its stamp equals proposalStamp (restarted with the tables).
  std::uint32_t proposalStamp = 0;
  Table2<double> proposedHomozygote;  // [locus][allele]
  Table2<std::uint32_t> homozygoteStamp;
};

// The current point of the chain, its proposal copies (suffix New) and the
// per-individual, per-locus genotype log-likelihood cache. The current
// ancestries and imputed alleles live in GenotypeData::individuals.
// Outside a move every New table equals its current counterpart, except
// logLXCacheNew while the tabulated engine says it lags behind the cache
// (LikelihoodTables::proposalCacheLags; syncProposalCache ends it).
struct ChainState {
  ChainState() { shapeTables(TableShape{}); }
  explicit ChainState(const TableShape& shape) { shapeTables(shape); }
  void shapeTables(const TableShape& shape);

  Table3<double> pmat;  // [population][locus][allele]
  Table3<double> pmatNew;
  std::vector<double> Fvalue;  // [population]
  std::vector<double> FvalueNew;
  Table2<double> migmat;  // [from][into]
  Table2<double> migmatNew;
  IndividualTable individualsNew;

  Table2<double> logLXCache;  // [individual][locus]
  Table2<double> logLXCacheNew;
  // How the genotype log-likelihood total logLX is defined from the cache:
  // the sequential sum (individuals outer, loci inner, one running double),
  // or, with exactGenotypeSum (a run beyond the capacities), the exact sum of
  // its cells rounded once; a move's change of it is then the exact change
  // rounded once, not the difference of two rounded totals.
  bool exactGenotypeSum = false;
  double logLX = 0;
  double logLXNew = 0;
  double logLMt = 0;
  double logLMtNew = 0;
  double lastTraceLogLMt = 0;
  double lastTraceLogLX = 0;

  std::vector<std::int32_t> sampledCount;  // [population]
  // Working table of the ancestry move: individuals by [S][M][t].
  Table3<std::int32_t> ancestryCounts;
  double ancestryLogConst = 0;

  // What the tabulated moves keep up to date instead of recomputing. While
  // its sum tracker is unsettled, logLX is stale: settleLogLX forms it.
  LikelihoodTables tables;

  MoveScratch scratch;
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
