#pragma once
// The redraw move of --redraw-every: one population's ancestries, allele
// frequencies and column of rates drawn afresh together.
#include <cstdint>
#include <vector>

#include "sampler/moves.h"

namespace migrastat {

// An independence Metropolis-Hastings proposal of the classes of all the
// individuals sampled in a population j, j's frequencies and column j of the
// rates, given everything else (F_j kept). It makes in one step the switch
// between a population whose individuals its own frequencies explain and one
// whose individuals descend from several others, which the joint move (one
// source at a time) makes only through states the data dislike.
//
//   classes:      j's individuals in ascending order, each drawn from
//                 {(j,0)} U {(s,1), (s,2): s != j} with probability
//                 proportional to urn(k) x G(k)^b, urn the Polya-urn
//                 predictive of column j's prior given the classes drawn
//                 before (counts times b), G the genotype likelihood in the
//                 class: for (j,0) the Polya predictive of the alleles of the
//                 non-migrants drawn before from a prior of 100 counts spread
//                 as j's sample frequencies, with F_j, for (s,1) the model's
//                 cell with p_s
//                 and F_s, for (s,2) the offspring cell with j's half from j's
//                 sample frequencies;
//   frequencies:  at every locus of two or more alleles from the Dirichlet of
//                 1 + b x the alleles of j's new non-migrants and half of
//                 those of its new migrants' offspring;
//   F_j:          kept; a proposal whose frequencies put its floor above F_j
//                 is rejected.
//
// Column j is integrated out of the ratio and, on acceptance, drawn from its
// full conditional, as in the joint move; the log ratio is
//   b dlogL(X) + dlog marginal(column j) + log q(x) - log q(x'),
// q(x) the same sequential probabilities and Dirichlet densities evaluated
// along the current state (docs/model.md, "The redraw move").
struct RedrawMoveCounts {
  std::vector<std::int64_t> proposed, accepted;  // [population], 1-based (index 0 unused)
  void shape(int nPops) {
    proposed.assign(static_cast<std::size_t>(nPops) + 1, 0);
    accepted.assign(static_cast<std::size_t>(nPops) + 1, 0);
  }
  std::int64_t totalProposed() const;
  std::int64_t totalAccepted() const;
};

// Proposes and decides one redraw; on acceptance the chain's cache, logLX,
// logLMt and (when the tabulated engine runs) its tables are formed anew.
void redrawMove(ChainContext& c, RedrawMoveCounts& counts);

// The iteration loops' hook: the redraw after iteration `iteration` (after
// the joint move, if both are due) when the context has one and
// (iteration + 1) is a multiple of its interval.
inline void redrawMoveIfDue(ChainContext& c, std::int32_t iteration) {
  if (c.redraw && (iteration + 1) % c.redrawInterval == 0) redrawMove(c, *c.redraw);
}

}  // namespace migrastat
