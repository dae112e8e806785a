#pragma once
// The joint move of --joint-every: a population absorbs or releases the
// descendants of another in one Metropolis-Hastings step.
#include <cstdint>

#include "sampler/moves.h"

namespace migrastat {

// The joint move: one population j and one other population s change
// together, where single-site moves cannot follow. In the modes that trap
// chains most of the individuals sampled in j are migrants or migrants'
// offspring from s, j's non-migration rate sits at its bound of 2/3 and
// j's frequencies explain only the halves of genotypes that s does not.
//
//   absorb:  every individual of j that descends from s (t = 1 or 2)
//            becomes a non-migrant of j; j's frequencies are drawn at every
//            locus from the Dirichlet of 1 + beta x the alleles of j's
//            non-migrants (after the absorb); F_j uniformly within
//            kInbreedingReach of 1 - Ho / He, the heterozygosity of j's
//            individuals against that expected from those frequencies.
//   release: the reverse: each non-migrant of j becomes a non-migrant, a
//            migrant from s or a migrant's offspring from s, with
//            probabilities from kReleaseWeights times the tempered
//            likelihood of its genotypes in each class (under j's sample
//            frequencies and s's frequencies and F, which the move does not
//            change); j's frequencies are drawn from the Dirichlet of
//            1 + beta x the alleles of j's non-migrants and half of those of
//            its migrants' offspring from s; F_j uniformly over its range
//            given them. Only where nobody of j descends from s, so that the
//            absorb takes back exactly whom it released; a release that draws
//            nobody away is rejected at once, and the absorb only proposed
//            where somebody of j descends from s (the two moves that would
//            leave j's ancestries as they are change nothing).
//
// j, s and the direction are drawn uniformly. Column j of the migration
// matrix (the rates into j) is integrated out of the acceptance ratio and,
// when the move is accepted, drawn afresh from its full conditional given the
// new ancestries: with u = 3 (1 - m_jj) and w_i = m_ij / (1 - m_jj),
// u ~ Beta(b c0 + 1, b C + 1) and w ~ Dirichlet(b c_i + 1), for c0
// non-migrants, c_i descendants of i, C = sum c_i and b the inverse
// temperature. The log acceptance ratio is
//   b dlogL(X) + dlog marginal(column j) + log q(back) - log q(forth),
// q the densities of the ancestries, frequencies and F drawn; the
// derivation is in docs/model.md ("The joint move").
struct JointMoveCounts {
  std::int64_t proposed[2] = {};  // [0] absorb, [1] release
  std::int64_t accepted[2] = {};
};

inline constexpr double kInbreedingReach = 0.05;
inline constexpr double kReleaseWeights[3] = {0.2, 0.3, 0.5};  // non-migrant, migrant, offspring

// Proposes and decides one joint move; on acceptance the chain's cache,
// logLX, logLMt and (when the tabulated engine runs) its tables are formed
// anew from the state.
void jointMove(ChainContext& c, JointMoveCounts& counts);

// The iteration loops' hook: the joint move after iteration `iteration`
// when the context has one and (iteration + 1) is a multiple of its interval.
inline void jointMoveIfDue(ChainContext& c, std::int32_t iteration) {
  if (c.joint && (iteration + 1) % c.jointInterval == 0) jointMove(c, *c.joint);
}

// ln Gamma(x) for x >= 1 in double precision (Stirling's series after
// shifting x to 10 or above), for the marginal of a column.
double logGammaReal(double x);

// One draw of Gamma(shape, 1), shape >= 1 (Marsaglia and Tsang 2000), from
// the chain's uniforms (normal deviates by Box and Muller).
double drawGamma(double shape, UniformSource& uniforms);

// The log marginal of the individuals sampled in j under the migration prior
// of column j, at inverse temperature beta: c0 non-migrants, descendants of
// each other population (fromSource[i], i != j), C2 of them migrants' offspring.
double columnLogMarginal(int nPops, int j, std::int32_t c0, const std::int32_t* fromSource, std::int32_t offspring,
                         double beta);

}  // namespace migrastat
