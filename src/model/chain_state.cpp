/*
 * Gives every table of the chain, its proposal copies and the moves' working space their
 * dimensions from one shape, so that indices valid in one table fit its counterparts.
 */
#include "model/chain_state.h"

namespace migrastat {

void ChainState::shapeTables(const TableShape& shape) {
  const auto P = static_cast<std::size_t>(shape.populationRows), L = static_cast<std::size_t>(shape.locusRows),
             A = static_cast<std::size_t>(shape.alleleSlots), N = static_cast<std::size_t>(shape.individualRows);
  pmat.resize(P, L, A);
  pmatNew.resize(P, L, A);
  Fvalue.assign(P, 0);
  FvalueNew.assign(P, 0);
  migmat.resize(P, P);
  migmatNew.resize(P, P);
  individualsNew.resize(shape);
  logLXCache.resize(N, L);
  logLXCacheNew.resize(N, L);
  sampledCount.assign(P, 0);
  ancestryCounts.resize(P, P, 4);
  tables.shapeTables(shape);
  for (Table2<double>* t : {&scratch.sampleFrequencies, &scratch.alphaAbsorbed, &scratch.alphaReleased, &scratch.logJ,
                            &scratch.logS, &scratch.homozygoteS})
    t->resize(L, A);
  scratch.fromSourceBefore.assign(P, 0);
  scratch.fromSourceAfter.assign(P, 0);
  scratch.shares.assign(P, 0);
  // Two columns per source, indexed 2 * source + t - 1: with 4 population rows, source 3 and t = 2
  // reach column 7, the last of 8.
  scratch.redrawCells.resize(N, 2 * P);
  scratch.redrawAlleles.resize(L, A);
  scratch.redrawTotals.assign(L, 0);
  scratch.redrawUrn.assign(P, 0);
  scratch.redrawWeights.assign(2 * P, 0);
  scratch.logNew.assign(A, 0);
  scratch.homNew.assign(A, 0);
  scratch.proposedCells.assign(N, 0);
  scratch.proposedHomozygote.resize(L, A);
  // The stamp counter is not reset here; buildLikelihoodTables restarts it and clears the stamps
  // together.
  scratch.homozygoteStamp.resize(L, A);
}

}  // namespace migrastat
