#include <bit>
#include <cmath>
#include <cstdint>

#include "model/genotype_likelihood.h"
#include "numeric/draw_selection.h"
#include "sampler/metropolis_test.h"
#include "sampler/moves.h"
#include "sampler/rescaling.h"

namespace migrastat {
namespace {

// log 2, as the heterozygote cell forms it.
const double kLogTwo = std::log(2.0);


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
  s.logLXNew = sumLocusLogL(N, data.nLoci, s.logLXCacheNew);

  double d = s.logLXNew - s.logLX;
  // Rescaling the other K - 1 frequencies by (1 - p')/(1 - p) changes the
  // volume by that factor to the power K - 2 (ln 0 is minus infinity, so a
  // single allele keeps frequency 1).
  if (corrected && K != 2) d = d + (K - 2) * (std::log(1 - proposed) - std::log(1 - p[a]));
  // Strict here, not-less in the ancestry, missing and migration moves: the published chains need both as they stand.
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

// Only the individuals whose cells read the frequencies of x are rescored;
// logarithms of the proposed frequencies, and homozygote values, are formed
// once per allele. Every cell is the expression locusLogLikelihood forms:
// own-population heterozygote log p_a + log 2 + log p_b + log(1 - F), left to
// right, homozygote log(q q (1 - F) + F q).
//
// The test is first decided on an interval that needs no pass over the own
// cells of x: their change follows from the genotype counts of locus l and
// the per-allele logarithms; only the cells of migrants' offspring are formed
// one by one. The own cells are formed when the move accepts or that interval
// leaves the outcome open.
void scoreTabulated(ChainContext& c, int x, int l, int a, double proposed) {
  constexpr double u = 0x1p-53;
  constexpr double kWiden = 1 + 0x1p-20;
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  const int K = data.nAlleles[l];
  const double* p = s.pmat[x][l];
  double* pNew = s.pmatNew[x][l];
  const double F = s.Fvalue[x];
  const double logOneMinusF = t.logOneMinusF[x];
  const int nUsers = t.frequencyUsers.count[x];
  const std::int32_t* users = t.frequencyUsers.member[x];

  const bool corrected = c.rules == MoveRules::Corrected;
  const bool withJacobian = corrected && K != 2;
  const double jacobian = withJacobian ? rescalingJacobian(K, proposed, p[a]) : 0.0;
  const double aOld = cacheAbsBound(t.sum);

  // Both formed for every allele: nearly all of them occur among the users.
  double logNew[kAlleleSlots], homNew[kAlleleSlots];
  for (int k = 0; k < K; ++k) {
    const double q = pNew[k];
    logNew[k] = std::log(q);
    homNew[k] = std::log(q * q * (1 - F) + F * q);
  }
  auto currentHomozygote = [&](int k) {
    if (!t.homozygoteKnown[x][l][k]) {
      t.homozygoteKnown[x][l][k] = true;
      const double q = p[k];
      t.homozygoteValue[x][l][k] = std::log(q * q * (1 - F) + F * q);
    }
    return t.homozygoteValue[x][l][k];
  };

  // The first interval. Let D be the real sum of the real changes new - old
  // of the users' cells at l.
  // - A heterozygous own cell fl(fl(fl(L_a + log 2) + L_b) + lF), L = logP
  //   (L' = logNew after), rounds each of its three additions by at most u
  //   times an intermediate of size at most W (1 + u)^2, W = |L_a| + |L_b| +
  //   log 2 + |lF|, so it is within 4u W of the real L_a + log 2 + L_b + lF.
  //   Its real change is therefore (L'_a - L_a) + (L'_b - L_b) within
  //   4u (W + W'); over the cells, with c_k the carriers of allele k and
  //   nHet = sum c_k / 2, the changes add to sum c_k (L'_k - L_k) within
  //     hetErr = 4u (sum c_k (|L_k| + |L'_k|) + 2 nHet (log 2 + |lF|)),
  //   taken as 8u (sum c_k (|L_k| + |L'_k|) + 2 nHet (1 + |lF|)).
  // - The n_k homozygous own cells of allele k change by hom'_k - hom_k
  //   exactly, and each migrant's offspring (t = 2, on its own list) by
  //   cell' - cell, its two cells formed as locusLogLikelihood forms them.
  //   An offspring whose source is its sampled population would have its
  //   cells formed as own cells, uncounted: the interval is not formed then.
  // - Each of the M terms above is fl(fl(v' - v) n) (n = c_k, n_k or 1), within
  //   2u (1 + u) of n (v' - v); their fp sum meets at most M - 1 further
  //   roundings per term. Seen as M + 3 cells whose rounded differences are
  //   the terms, differenceSpread covers all of that from absDifference >=
  //   sum |term| (1 + 2u)^2, and the own heterozygous cells' hetErr goes into
  //   extraError; the real sum of |new - old| over all cells is at most
  //   sum |term| (1 + 4u) + hetErr, which absDifference also bounds.
  // The decision is fl(fl(Snew - Sold) + J), J the double rescalingJacobian
  // forms in both engines (0 with K = 2 or the published rule, added then as
  // +0, which changes nothing); the interval around fl(difference + J) gains
  // the rounding of both additions, covered by expressionRounding as in the
  // finer interval below. The bound quantities are sums of fewer than 2^20
  // non-negative terms each formed in a few operations: kWiden covers their
  // own rounding. A non-finite value on the way makes the interval
  // non-finite, which leaves the decision to the cells.
  double coarse = NAN, coarseSpread = NAN;
  bool offspringFormed = false;
  {
    double sum = 0, absSum = 0, hetMagnitude = 0;
    int terms = 0;
    std::int32_t carriers = 0;
    const double* logP = t.logP[x][l];
    for (int k = 0; k < K; ++k) {
      const int nHom = t.homozygousCells[x][l][k];
      const int nHet = t.heterozygousCarriers[x][l][k];
      if (nHet != 0) {
        ++terms;
        const double term = (logNew[k] - logP[k]) * nHet;
        sum += term;
        absSum += std::fabs(term);
        carriers += nHet;
        hetMagnitude += (std::fabs(logP[k]) + std::fabs(logNew[k])) * nHet;
      }
      if (nHom != 0) {
        ++terms;
        const double term = (homNew[k] - currentHomozygote(k)) * nHom;
        sum += term;
        absSum += std::fabs(term);
      }
    }
    const int nOffspring = t.offspringUsers.count[x];
    const std::int32_t* offspring = t.offspringUsers.member[x];
    bool countable = true;
    const double* cells = t.cacheByLocus[l];
    const std::uint8_t (*genotypes)[2] = t.genotypeByLocus[l];
    for (int n = 0; n < nOffspring; ++n) {
      const int i = offspring[n];
      const LikelihoodTables::CompactAncestry r = t.ancestry[i];
      if (r.source == r.sampled) {
        countable = false;
        break;
      }
      const double* pM = s.pmatNew[r.source][l];
      const double* pS = s.pmatNew[r.sampled][l];
      const int g0 = genotypes[i][0], g1 = genotypes[i][1];
      const double cell = g0 == g1 ? std::log(pM[g0] * pS[g0]) : std::log(pM[g0] * pS[g1] + pM[g1] * pS[g0]);
      t.offspringCells[i] = cell;
      ++terms;
      const double term = cell - cells[i];
      sum += term;
      absSum += std::fabs(term);
    }
    offspringFormed = countable;
    if (countable) {
      const double hetErr = 8 * u * (hetMagnitude + (carriers / 2) * 2 * (1 + std::fabs(logOneMinusF)));
      CellChanges counted;
      counted.cells = terms + 3;
      counted.difference = sum;
      counted.absDifference = (absSum * (1 + 8 * u) + hetErr) * kWiden;
      counted.extraError = hetErr * kWiden;
      counted.unchanged = false;
      coarse = counted.difference + jacobian;
      coarseSpread = (differenceSpread(t.sum, counted) +
                      expressionRounding(std::fabs(jacobian) + std::fabs(counted.difference) + 4 * aOld +
                                         4 * counted.absDifference)) *
                     kWiden;
    }
  }

  // Every user's cell, with the differences summed cell by cell.
  CellChanges changes;
  bool formed = false;
  auto formCells = [&] {
    formed = true;
    double diff = 0, absDiff = 0;
    bool same = true;
    const double* cells = t.cacheByLocus[l];
    const std::uint8_t (*genotypes)[2] = t.genotypeByLocus[l];
    for (int n = 0; n < nUsers; ++n) {
      const int i = users[n];
      const LikelihoodTables::CompactAncestry r = t.ancestry[i];
      double cell;
      if (r.source == r.sampled || r.time == 1) {
        // Own population: here the source is x.
        const int g0 = genotypes[i][0], g1 = genotypes[i][1];
        cell = g0 == g1 ? homNew[g0] : logNew[g0] + kLogTwo + logNew[g1] + logOneMinusF;
      } else if (r.time >= 2) {
        // A migrant's offspring, formed above.
        cell = t.offspringCells[i];
      } else {
        cell = locusLogLikelihood(i, l, data.individuals, s.pmatNew, s.Fvalue);
      }
      t.proposedCells[n] = cell;
      const double old = cells[i];
      const double change = cell - old;
      diff += change;
      absDiff += std::fabs(change);
      same = same && std::bit_cast<std::uint64_t>(cell) == std::bit_cast<std::uint64_t>(old);
    }
    changes.merge(nUsers, diff, absDiff, same);
  };
  if (!offspringFormed) {
    // The cells of all migrants' offspring of x, for formCells.
    const int nOffspring = t.offspringUsers.count[x];
    const std::int32_t* offspring = t.offspringUsers.member[x];
    for (int n = 0; n < nOffspring; ++n) {
      const int i = offspring[n];
      t.offspringCells[i] = locusLogLikelihood(i, l, data.individuals, s.pmatNew, s.Fvalue);
    }
  }

  // The finer interval, from the cells.
  auto refine = [&](double& estimate, double& spread) {
    if (!formed) formCells();
    estimate = changes.difference + jacobian;
    spread = differenceSpread(t.sum, changes) +
             expressionRounding(std::fabs(jacobian) + std::fabs(changes.difference) + 4 * cacheAbsBound(t.sum) +
                                4 * changes.absDifference);
  };
  ExactSums sums;
  auto exactD = [&] {
    if (!formed) formCells();
    // logLXCacheNew with the proposal's cells, for the sum, then as it was.
    for (int n = 0; n < nUsers; ++n) s.logLXCacheNew[users[n]][l] = t.proposedCells[n];
    formExactSums(s, changes.unchanged, sums);
    for (int n = 0; n < nUsers; ++n) s.logLXCacheNew[users[n]][l] = s.logLXCache[users[n]][l];
    double d = sums.newSum - sums.oldSum;
    if (withJacobian) d = d + jacobian;
    return d;
  };
  bool exactUsed = false;
  bool accepted;
  // An interval that straddles 0 leaves even the draw open: the cells are
  // formed first, and a proposal that changed none is decided on its exact d.
  const bool coarseSettlesDraw =
      std::isfinite(coarse) && std::isfinite(coarseSpread) && (coarse > coarseSpread || coarse + coarseSpread < 0);
  if (!coarseSettlesDraw) {
    coarse = coarseSpread = NAN;
    formCells();
  }
  if (formed && changes.unchanged && cacheIsFinite(t.sum)) {
    // The sum is the same sequence of doubles: fl(S - S) = +0 exactly.
    double d = 0.0;
    if (withJacobian) d = d + jacobian;
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::Strict, d);
  } else {
    // Without the first interval (NaN), metropolisAcceptsRefined goes to the finer one.
    accepted = metropolisAcceptsRefined(c.uniforms, t.sum, AcceptanceTest::Strict, coarse, coarseSpread, refine,
                                        exactD, exactUsed);
  }
  if (exactUsed) restartAfterExactTest(s, accepted, sums);
  if (accepted) {
    if (!formed) formCells();
    if (!exactUsed && !changes.unchanged) acceptUnsettledChange(s, changes);
    ++c.changes.nChangesP;
    // Each write reaches three rows of its user far apart in memory: they
    // are fetched a few users ahead.
    constexpr int kAhead = 8;
    for (int n = 0; n < nUsers; ++n) {
      if (n + kAhead < nUsers) {
        const int ahead = users[n + kAhead];
        __builtin_prefetch(&s.logLXCache[ahead][l], 1);
        __builtin_prefetch(&s.logLXCacheNew[ahead][l], 1);
        __builtin_prefetch(&t.rows.row[ahead], 1);
      }
      writeCacheCell(s, users[n], l, t.proposedCells[n]);
      s.logLXCacheNew[users[n]][l] = t.proposedCells[n];
    }
    for (int k = 0; k < K; ++k) {
      s.pmat[x][l][k] = pNew[k];
      t.logP[x][l][k] = logNew[k];
      t.homozygoteKnown[x][l][k] = true;
      t.homozygoteValue[x][l][k] = homNew[k];
    }
  } else {
    for (int k = 0; k < K; ++k) pNew[k] = s.pmat[x][l][k];
  }
}

}  // namespace

void alleleFrequencyMove(ChainContext& c) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const double deltap = c.windows.deltap;

  const int x = selectIndex(c.uniforms.draw(), data.nPops) + 1;
  const int l = selectIndex(c.uniforms.draw(), data.nLoci) + 1;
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
    scoreTabulated(c, x, l, a, proposed);
  else
    scoreStraightforward(c, x, l, a, proposed);
}

}  // namespace migrastat
