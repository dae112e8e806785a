#include <bit>
#include <cmath>
#include <cstdint>

#include "model/genotype_likelihood.h"
#include "numeric/constants.h"
#include "numeric/draw_selection.h"
#include "numeric/fast_bounds.h"
#include "sampler/metropolis_test.h"
#include "sampler/moves.h"
#include "sampler/rescaling.h"

namespace migrastat {
namespace {

void scoreStraightforward(ChainContext& c, int x, int l, int a, double proposed) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int K = data.nAlleles[l];
  const double* p = s.pmat[x][l];
  double* pNew = s.pmatNew[x][l];
  const bool corrected = c.rules == MoveRules::Corrected;
  const int N = data.nIndividuals;
  for (int i = 1; i <= N; ++i) {
    const Individual& r = data.individuals[i];
    const bool uses = r.migrantTime == 2 ? (r.sampledPop == x || r.sourcePop == x) : r.sourcePop == x;
    if (uses) s.logLXCacheNew[i][l] = locusLogLikelihood(i, l, data.individuals, s.pmatNew, s.Fvalue);
  }
  s.logLXNew = cacheTotal(N, data.nLoci, s.logLXCacheNew, s.exactGenotypeSum);
  const double change =
      s.exactGenotypeSum ? exactCacheChange(N, data.nLoci, s.logLXCacheNew, s.logLXCache) : s.logLXNew - s.logLX;

  double d = c.beta * change;
  // Rescaling the other K - 1 frequencies by (1 - p')/(1 - p) changes the
  // volume by that factor to the power K - 2 (ln 0 is minus infinity, so a
  // single allele keeps frequency 1).
  if (corrected && K != 2) d = d + (K - 2) * (std::log(1 - proposed) - std::log(1 - p[a]));
  // Strict (d > 0 || draw <= exp(d)) here and in the inbreeding move; the ancestry and missing-genotype
  // moves test not-less and the migration-rate move d >= 0 || draw <= exp(d): the published chains need
  // each as it stands. Pinned by AlleleFrequencyMove.ImprovementIsAcceptedWithoutADraw and
  // AlleleFrequencyMove.WorseProposalIsAcceptedWhenTheDrawIsAtMostTheRatio.
  const bool accepted = d > 0 || c.uniforms.draw() <= std::exp(d);
  if (accepted) {
    s.logLX = s.logLXNew;
    ++c.changes.nChangesP;
    for (int i = 1; i <= N; ++i) s.logLXCache[i][l] = s.logLXCacheNew[i][l];
    for (int k = 0; k < K; ++k) s.pmat[x][l][k] = pNew[k];
  } else {
    for (int i = 1; i <= N; ++i) s.logLXCacheNew[i][l] = s.logLXCache[i][l];
    for (int k = 0; k < K; ++k) pNew[k] = s.pmat[x][l][k];
  }
}

// The Jacobian term of the corrected move (see scoreStraightforward).
double rescalingJacobian(int K, double proposed, double current) {
  return (K - 2) * (std::log(1 - proposed) - std::log(1 - current));
}

// One proposal of the allele move as its tabulated scorer reads it: allele a
// of population x at locus l, the users of x's frequencies and the copies by
// locus of their cells and genotypes.
struct AlleleProposal {
  ChainContext& c;
  ChainState& s;
  LikelihoodTables& t;
  int x, l, a, K;
  const double* p;
  double* pNew;
  double F, logOneMinusF;
  int nUsers;
  const std::int32_t* users;
  const std::array<std::uint16_t, 2>* genotypes;
  bool withJacobian;
  double jacobian;
};

// The spread of the decision around fl(difference + J) for changes whose
// sum of differences is changes.difference (see Lemma 11 of docs/numerics.md).
[[gnu::always_inline]] inline double decisionSpread(const GenotypeSumTracker& sum, const CellChanges& changes,
                                                    double jacobian) {
  return differenceSpread(sum, changes) + expressionRounding(std::fabs(jacobian) + std::fabs(changes.difference) +
                                                             sumOperandsBound(sum) + 4 * changes.absDifference);
}

// The terms of the first interval, without a logarithm, and what bounds the
// rounding of the cells they stand for (docs/numerics.md, Lemmas 9 and 10).
struct CountedTerms {
  LogRatioSum sum;
  double hetMagnitude = 0, ratioBound = 0;
  std::int32_t carriers = 0;
  std::int32_t scaled = 0;  // copies and cells that change by ln rho
};

// Whether every share but a's is rescaled in proportion under the conditions
// of Lemma 4 (docs/numerics.md).
[[gnu::always_inline]] inline bool sharesInProportion(const AlleleProposal& m, double R, double S) {
  bool proportional = S >= 0.05 && R >= LikelihoodTables::kTinyFrequency && m.t.tinyFrequencies == 0;
  for (int k = 0; k < m.K && proportional; ++k)
    if (!(m.pNew[k] >= LikelihoodTables::kTinyFrequency)) proportional = false;
  return proportional;
}

// x's own cells at l, from the genotype counts: a heterozygous carrier of k
// changes by ln(p'_k / p_k), a homozygous cell of k by the ln ratio of its
// values; the shares in proportion all by ln rho.
[[gnu::always_inline]] inline void addOwnCellTerms(const AlleleProposal& m, bool proportional, const LogRatio& rho,
                                                   CountedTerms& terms) {
  const LikelihoodTables& t = m.t;
  const double* logP = t.logP[m.x][m.l];
  const std::int32_t* const homozygous = t.homozygousCells[m.x][m.l];
  const std::int32_t* const heterozygous = t.heterozygousCarriers[m.x][m.l];
  const double F = m.F;
  for (int k = 0; k < m.K; ++k) {
    const int nHom = homozygous[k];
    const int nHet = heterozygous[k];
    if (nHet != 0) {
      terms.carriers += nHet;
      if (proportional && k != m.a) {
        terms.scaled += nHet;
        terms.hetMagnitude += (2 * std::fabs(logP[k]) + rho.bound) * nHet;
      } else {
        const LogRatio r = logRatio(m.p[k], m.pNew[k]);
        terms.sum.add(r, nHet);
        terms.hetMagnitude += (2 * std::fabs(logP[k]) + r.bound) * nHet;
      }
    }
    if (nHom != 0) {
      const double q = m.p[k], qNew = m.pNew[k];
      const LogRatio v = logRatio(q * q * (1 - F) + F * q, qNew * qNew * (1 - F) + F * qNew);
      terms.sum.add(v, nHom);
      terms.ratioBound += v.bound * nHom;
    }
  }
}

// The cells of migrants' offspring that read x, one by one from the ratios
// of their values (those without allele a, when in proportion, by ln rho).
[[gnu::always_inline]] inline void addOffspringTerms(const AlleleProposal& m, bool proportional, const LogRatio& rho,
                                                     CountedTerms& terms) {
  const LikelihoodTables& t = m.t;
  const int nOffspring = t.offspringUsers.count[m.x];
  const std::int32_t* offspring = t.offspringUsers.member[m.x];
  std::int32_t plainOffspring = 0;
  const LikelihoodTables::CompactAncestry* const ancestry = t.ancestry.data();
  const double* const pmatAt = m.s.pmat[0][m.l];
  const double* const pmatNewAt = m.s.pmatNew[0][m.l];
  const std::size_t planeStride = m.s.pmat.rows() * m.s.pmat.cols();
  for (int n = 0; n < nOffspring; ++n) {
    const int i = offspring[n];
    const int g0 = m.genotypes[i][0], g1 = m.genotypes[i][1];
    if (proportional && g0 != m.a && g1 != m.a) {
      ++plainOffspring;
      continue;
    }
    const LikelihoodTables::CompactAncestry r = ancestry[i];
    const double* pM = pmatAt + r.source * planeStride;
    const double* pS = pmatAt + r.sampled * planeStride;
    const double* pMNew = pmatNewAt + r.source * planeStride;
    const double* pSNew = pmatNewAt + r.sampled * planeStride;
    const LogRatio v = g0 == g1
                           ? logRatio(pM[g0] * pS[g0], pMNew[g0] * pSNew[g0])
                           : logRatio(pM[g0] * pS[g1] + pM[g1] * pS[g0], pMNew[g0] * pSNew[g1] + pMNew[g1] * pSNew[g0]);
    terms.sum.add(v, 1);
    terms.ratioBound += v.bound;
  }
  terms.scaled += plainOffspring;
  terms.ratioBound += rho.bound * plainOffspring;
}

// The first interval, formed without a logarithm (docs/numerics.md, Lemma
// 11): the change of the users' cells within spread of difference; NaN when
// it is not formed (an offspring whose source is its sampled population).
struct CountedInterval {
  double difference = NAN, spread = NAN;
};
[[gnu::always_inline]] inline CountedInterval countedInterval(const AlleleProposal& m, double proposed, double S) {
  if (m.t.offspringOfTheirOwn != 0) return {};
  const double R = 1 - proposed;
  const bool proportional = sharesInProportion(m, R, S);
  LogRatio rho{0, 0, 0};
  if (proportional) rho = proportionalShareRatio(R, S);
  CountedTerms terms;
  addOwnCellTerms(m, proportional, rho, terms);
  addOffspringTerms(m, proportional, rho, terms);
  if (terms.scaled != 0) terms.sum.add(rho, terms.scaled);

  const double aOld = cacheAbsBound(m.t.sum);
  const double hetErr = heterozygoteCellError(terms.hetMagnitude, terms.carriers, m.logOneMinusF);
  const double ratioErr = logCellError(aOld, terms.ratioBound);
  CellChanges counted;
  counted.cells = terms.sum.terms + 4;
  counted.difference = terms.sum.midSum;
  counted.absDifference = (terms.sum.boundSum * kBoundWiden + hetErr + ratioErr) * kBoundWiden;
  counted.extraError = (terms.sum.error() + hetErr + ratioErr) * kBoundWiden;
  counted.unchanged = false;
  return {counted.difference, decisionSpread(m.t.sum, counted, m.jacobian) * kBoundWiden};
}

// Every user's cell at l into proposedCells, with the differences summed
// cell by cell, from logarithms of the proposed frequencies and homozygote
// values (both formed for every allele: nearly all of them occur among the
// users). Every cell is the expression locusLogLikelihood forms.
void formProposedCells(const AlleleProposal& m, double* logNew, double* homNew, CellChanges& changes) {
  const LikelihoodTables& t = m.t;
  const double F = m.F;
  for (int k = 0; k < m.K; ++k) {
    const double q = m.pNew[k];
    logNew[k] = std::log(q);
    homNew[k] = std::log(q * q * (1 - F) + F * q);
  }
  double diff = 0, absDiff = 0;
  bool same = true;
  const LikelihoodTables::CompactAncestry* const ancestry = t.ancestry.data();
  double* const proposedCells = m.s.scratch.proposedCells.data();
  const double* const cells = t.cacheByLocus[m.l];
  const double* const pmatNewAt = m.s.pmatNew[0][m.l];
  const std::size_t planeStride = m.s.pmatNew.rows() * m.s.pmatNew.cols();
  for (int n = 0; n < m.nUsers; ++n) {
    const int i = m.users[n];
    const LikelihoodTables::CompactAncestry r = ancestry[i];
    const int g0 = m.genotypes[i][0], g1 = m.genotypes[i][1];
    double cell;
    if (r.source == r.sampled || r.time == 1) {
      // Own population: here the source is x.
      cell = g0 == g1 ? homNew[g0] : logNew[g0] + kLogTwo + logNew[g1] + m.logOneMinusF;
    } else if (r.time >= 2) {
      // A migrant's offspring: one allele from M, one from S (one of them x).
      const double* pM = pmatNewAt + r.source * planeStride;
      const double* pS = pmatNewAt + r.sampled * planeStride;
      cell = g0 == g1 ? std::log(pM[g0] * pS[g0]) : std::log(pM[g0] * pS[g1] + pM[g1] * pS[g0]);
    } else {
      cell = locusLogLikelihood(i, m.l, m.c.data.individuals, m.s.pmatNew, m.s.Fvalue);
    }
    proposedCells[n] = cell;
    const double old = cells[i];
    const double change = cell - old;
    diff += change;
    absDiff += std::fabs(change);
    same = same && std::bit_cast<std::uint64_t>(cell) == std::bit_cast<std::uint64_t>(old);
  }
  changes.merge(m.nUsers, diff, absDiff, same);
}

// The accepted proposal made current: the users' cells, the frequencies and
// their tabulated logarithms and homozygote values.
void keepProposal(const AlleleProposal& m, const double* logNew, const double* homNew) {
  ChainState& s = m.s;
  LikelihoodTables& t = m.t;
  const int l = m.l;
  // Each write reaches two rows of its user far apart in memory (the cache's
  // and the summary's): they are fetched a few users ahead. The proposal
  // copy is left behind (LikelihoodTables::proposalCacheLags).
  constexpr int kAhead = 8;
  for (int n = 0; n < m.nUsers; ++n) {
    if (n + kAhead < m.nUsers) {
      const int ahead = m.users[n + kAhead];
      __builtin_prefetch(&s.logLXCache[ahead][l], 1);
      __builtin_prefetch(&t.rows.row[ahead], 1);
    }
    writeCacheCell(s, m.users[n], l, s.scratch.proposedCells[n]);
  }
  t.proposalCacheLags = true;
  for (int k = 0; k < m.K; ++k) {
    t.tinyFrequencies += (m.pNew[k] < LikelihoodTables::kTinyFrequency) - (m.p[k] < LikelihoodTables::kTinyFrequency);
    s.pmat[m.x][l][k] = m.pNew[k];
    t.logP[m.x][l][k] = logNew[k];
    t.homozygoteKnown[m.x][l][k] = true;
    t.homozygoteValue[m.x][l][k] = homNew[k];
  }
  t.minFrequency[m.x][l] = smallestFrequency(m.pNew, m.K);
}

// d from the sequential sums of the cache with and without the proposal's
// cells (which formProposedCells formed), as the straightforward move forms
// it; with exact sums from the exact change of those cells alone.
double exactDifference(const AlleleProposal& m, const CellChanges& changes, ExactSums& sums) {
  ChainState& s = m.s;
  if (m.t.sum.exact) {
    // The exact change of the users' cells alone.
    ExactSum delta;
    const double* const cells = m.t.cacheByLocus[m.l];
    for (int n = 0; n < m.nUsers; ++n) {
      delta.addChange(s.scratch.proposedCells[n], cells[m.users[n]]);
    }
    double d = m.c.beta * exactChange(m.s, delta);
    if (m.withJacobian) d = d + m.jacobian;
    return d;
  }
  // logLXCacheNew with the proposal's cells, for the sum, then as it was.
  syncProposalCache(s);
  for (int n = 0; n < m.nUsers; ++n) s.logLXCacheNew[m.users[n]][m.l] = m.s.scratch.proposedCells[n];
  formExactSums(s, changes.unchanged, sums);
  for (int n = 0; n < m.nUsers; ++n) s.logLXCacheNew[m.users[n]][m.l] = s.logLXCache[m.users[n]][m.l];
  double d = m.c.beta * (sums.newSum - sums.oldSum);
  if (m.withJacobian) d = d + m.jacobian;
  return d;
}

// Whether the first interval settles the sign of d = fl(coarse) (+ J): of an
// unheated chain's directly, of a heated chain's through its tempered
// expression outer (Lemma 8 of docs/numerics.md; temperedInterval).
template <class Outer>
[[gnu::always_inline]] inline bool settlesSignOfD(const CountedInterval& counted, double coarse, bool heated,
                                                  Outer outer) {
  if (!heated) return settlesSign(coarse, counted.spread);
  double lo = NAN, hi = NAN;
  if (std::isfinite(counted.difference) && std::isfinite(counted.spread))
    temperedInterval(counted.difference, counted.spread, outer, lo, hi);
  return settlesSignBetween(lo, hi);
}

// Only the individuals whose cells read the frequencies of x are rescored.
// The test is first decided on the interval of countedInterval; the cells are
// formed only when the move accepts or that interval leaves the outcome open,
// and the sequential sums only when the cells' interval does too.
void scoreTabulated(ChainContext& c, int x, int l, int a, double proposed, double S) {
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  const int K = c.data.nAlleles[l];
  const bool withJacobian = c.rules == MoveRules::Corrected && K != 2;
  const AlleleProposal m{c,
                         s,
                         t,
                         x,
                         l,
                         a,
                         K,
                         s.pmat[x][l],
                         s.pmatNew[x][l],
                         s.Fvalue[x],
                         t.logOneMinusF[x],
                         t.frequencyUsers.count[x],
                         t.frequencyUsers.member[x],
                         t.genotypeByLocus[l],
                         withJacobian,
                         withJacobian ? rescalingJacobian(K, proposed, s.pmat[x][l][a]) : 0.0};
  const double jacobian = m.jacobian;

  double* const logNew = s.scratch.logNew.data();
  double* const homNew = s.scratch.homNew.data();
  CellChanges changes;
  bool formed = false;
  auto formCells = [&] {
    formed = true;
    formProposedCells(m, logNew, homNew, changes);
  };
  // The finer interval, from the cells; refineX the same around the difference alone.
  auto refine = [&](double& estimate, double& spread) {
    if (!formed) formCells();
    estimate = changes.difference + jacobian;
    spread = decisionSpread(t.sum, changes, jacobian);
  };
  auto refineX = [&](double& estimate, double& spread) {
    refine(estimate, spread);
    estimate = changes.difference;
  };
  ExactSums sums;
  auto exactD = [&] {
    if (!formed) formCells();
    return exactDifference(m, changes, sums);
  };
  // A heated chain tests d = fl(beta X) (+ J), X = fl(Snew - Sold).
  const bool heated = c.beta != 1;
  auto outer = [beta = c.beta, withJacobian, jacobian](double x) {
    double d = beta * x;
    if (withJacobian) d = d + jacobian;
    return d;
  };

  // An interval that leaves the sign open leaves even the draw open: the
  // cells are formed first, and a proposal that changed none is decided on
  // its exact d.
  CountedInterval counted = countedInterval(m, proposed, S);
  double coarse = counted.difference + jacobian;
  if (!settlesSignOfD(counted, coarse, heated, outer)) {
    coarse = counted.spread = counted.difference = NAN;
    formCells();
  }
  bool exactUsed = false;
  bool accepted;
  if (formed && changes.unchanged && cacheIsFinite(t.sum)) {
    // The sum is the same sequence of doubles: fl(S - S) = +0 exactly.
    double d = 0.0;
    if (withJacobian) d = d + jacobian;
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::Strict, d);
  } else if (!heated) {
    // Without the first interval (NaN), metropolisAcceptsRefined goes to the finer one.
    accepted = metropolisAcceptsRefined(c.uniforms, t.sum, AcceptanceTest::Strict, coarse, counted.spread, refine,
                                        exactD, exactUsed);
  } else {
    accepted = temperedMetropolisAcceptsRefined(c.uniforms, t.sum, AcceptanceTest::Strict, counted.difference,
                                                counted.spread, outer, refineX, exactD, exactUsed);
  }
  if (exactUsed) restartAfterExactTest(s, accepted, sums);
  if (accepted) {
    if (!formed) formCells();
    if ((!exactUsed || t.sum.exact) && !changes.unchanged) acceptUnsettledChange(s, changes);
    ++c.changes.nChangesP;
    keepProposal(m, logNew, homNew);
  } else {
    for (int k = 0; k < K; ++k) m.pNew[k] = s.pmat[x][l][k];
  }
}

// The move at population x and locus l, with the allele and step drawn.
void moveAt(ChainContext& c, int x, int l) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const double deltap = c.windows.deltap;

  const int K = data.nAlleles[l];
  const int a = selectIndex(c.uniforms.draw(), K);
  double step = 2 * c.uniforms.draw() * deltap - deltap;

  const double* p = s.pmat[x][l];
  double* pNew = s.pmatNew[x][l];
  const double F = s.Fvalue[x];
  // A frequency at this floor makes a homozygote's probability zero.
  const double floor = F >= 0 ? lowerBound : F / (F - 1);
  double S = 0;
  for (int k = 0; k < K; ++k)
    if (k != a) S += p[k];

  const bool corrected = c.rules == MoveRules::Corrected;
  double proposed;
  for (int redraws = 0;; ++redraws) {
    const double y = p[a] + step;
    proposed = y < floor ? 2 * floor - y : y > 1 ? 2 - y : y;
    pNew[a] = proposed;
    for (int k = 0; k < K; ++k)
      if (k != a) pNew[k] = rescaledShare(p[k], 1 - proposed, S, K - 1);
    double minP = 1;
    for (int k = 0; k < K; ++k)
      if (pNew[k] < minP) minP = pNew[k];
    if (minP >= floor && minP >= lowerBound) break;
    if (corrected) {
      // Redrawing until in range would truncate the proposal with a
      // normalising constant that depends on the state: reject instead.
      for (int k = 0; k < K; ++k) pNew[k] = p[k];
      return;
    }
    if (redraws == kMaxProposalRedraws) throw ProposalRedrawLimit(ProposalWindow::AlleleFrequency, deltap);
    step = 2 * c.uniforms.draw() * deltap - deltap;
  }

  if (usesTables(c))
    scoreTabulated(c, x, l, a, proposed, S);
  else
    scoreStraightforward(c, x, l, a, proposed);
}

}  // namespace

void alleleFrequencyMove(ChainContext& c) {
  const int x = selectIndex(c.uniforms.draw(), c.data.nPops) + 1;
  const int l = selectIndex(c.uniforms.draw(), c.data.nLoci) + 1;
  moveAt(c, x, l);
}

void alleleFrequencyMoveAt(ChainContext& c, int l) {
  const int x = selectIndex(c.uniforms.draw(), c.data.nPops) + 1;
  moveAt(c, x, l);
}

}  // namespace migrastat
