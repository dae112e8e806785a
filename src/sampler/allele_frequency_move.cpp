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

  double d = c.beta * (s.logLXNew - s.logLX);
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

// ln(w'/w) for two positive doubles w, w' without a logarithm, as a value
// mid within half of it, and a bound >= |ln(w'/w)|.
struct LogRatio {
  double mid, half, bound;
};

// Any ratio: with z = |w' - w| / min(w, w'), |ln(w'/w)| = ln(1 + z), the sign
// that of w' - w, and for z >= 0
//   2z / (2 + z) <= ln(1 + z) <= z (6 + z) / (6 + 4z),
// both sides increasing in z. fl(z) is within (1 + u)^2 of z (u = 2^-53; a
// subtraction and a division of doubles, each rounding by at most u relative,
// or by at most 2^-1074 absolute when the quotient is subnormal), so z lies
// between zl = fl(z)(1 - 2^-40) and zh = fl(z)(1 + 2^-40) + 2^-1000; g and h,
// the two sides formed at zl and zh in three or four operations and moved
// out by 2^-40 more, bound ln(1 + z). The value is taken as sign mid, mid =
// fl((g + h) / 2), within half >= (h - g) / 2 + u h of ln(w'/w); bound = h.
// A zero or non-finite w or w' makes them non-finite.
[[gnu::noinline]] LogRatio wideLogRatio(double w, double wNew) {
  constexpr double u = 0x1p-53;
  constexpr double kOut = 0x1p-40;
  constexpr double kWiden = 1 + 0x1p-20;
  const double z = std::fabs(wNew - w) / (wNew < w ? wNew : w);
  const double zl = z * (1 - kOut), zh = z * (1 + kOut) + 0x1p-1000;
  const double g = 2 * zl / (2 + zl) * (1 - kOut);
  const double h = zh * (6 + zh) / (6 + 4 * zh) * (1 + kOut);
  const double mid = (g + h) * 0.5;
  return {wNew < w ? -mid : mid, (h - g) * 0.5 * kWiden + 4 * u * h, h};
}

// Ratios within a factor of 3, with one division: with s = (w' - w) / (w' +
// w), ln(w'/w) = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...). For |s| <= 1/2
// the terms after 2 s^9/9 add to at most 2 |s|^11 / (11 (1 - s^2)) <=
// 0.2425 |s|^11. fl(s) is within 4u relative of the real quotient (three
// operations, each rounding by at most u relative; a subnormal sum or
// difference is exact, a subnormal quotient within 2^-1074), and 2 atanh has
// slope at most 3 there, which moves the value by at most 13u |s| (+
// 2^-1070). Horner's rule on the rounded coefficients (each within u of
// 2/(2k+1)) meets at most 17 roundings per term, on terms whose absolute
// values add to at most 2 |s| / (1 - s^2) <= 2.7 |s|: at most 46u |s|. So
// mid = fl(poly) is within half = 0.25 |s|^11 + 128u |s| + 2^-1000 of
// ln(w'/w) (room to spare for the rounding of half itself), and bound =
// (|mid| + half)(1 + 2^-40) >= |ln(w'/w)|. Other ratios, and a zero or
// non-finite w or w', go to wideLogRatio.
[[gnu::always_inline]] inline LogRatio logRatio(double w, double wNew) {
  constexpr double u = 0x1p-53;
  const double sum = wNew + w;
  const double s = (wNew - w) / sum;
  if (!(std::fabs(s) <= 0.5) || !(sum < INFINITY)) [[unlikely]]
    return wideLogRatio(w, wNew);
  const double s2 = s * s;
  const double mid = s * (2 + s2 * (2.0 / 3 + s2 * (2.0 / 5 + s2 * (2.0 / 7 + s2 * (2.0 / 9)))));
  const double a = std::fabs(s), a2 = a * a, a4 = a2 * a2, a8 = a4 * a4;
  const double half = 0.25 * (a8 * a2 * a) + 128 * u * a + 0x1p-1000;
  return {mid, half, (std::fabs(mid) + half) * (1 + 0x1p-40)};
}

// Only the individuals whose cells read the frequencies of x are rescored;
// logarithms of the proposed frequencies, and homozygote values, are formed
// once per allele. Every cell is the expression locusLogLikelihood forms:
// own-population heterozygote log p_a + log 2 + log p_b + log(1 - F), left to
// right, homozygote log(q q (1 - F) + F q).
//
// The test is first decided on an interval formed without a logarithm: the
// own cells of x from the genotype counts of locus l, the cells of migrants'
// offspring one by one from the ratios of their likelihoods. The cells are
// formed only when the move accepts or that interval leaves the outcome open.
void scoreTabulated(ChainContext& c, int x, int l, int a, double proposed, double S) {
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
  const double* cells = t.cacheByLocus[l];
  const std::array<std::uint16_t, 2>* genotypes = t.genotypeByLocus[l];

  const bool corrected = c.rules == MoveRules::Corrected;
  const bool withJacobian = corrected && K != 2;
  const double jacobian = withJacobian ? rescalingJacobian(K, proposed, p[a]) : 0.0;
  const double aOld = cacheAbsBound(t.sum);

  // The first interval. Let D be the real sum of the real changes new - old
  // of the users' cells at l, and A = aOld.
  // - A heterozygous own cell E(L_a, L_b) = fl(fl(fl(L_a + log 2) + L_b) + lF),
  //   L = logP (L' of the proposal), rounds each of its three additions by at
  //   most u times an intermediate of size at most W (1 + u)^2, W = |L_a| +
  //   |L_b| + log 2 + |lF|, so it is within 4u W of the real L_a + log 2 +
  //   L_b + lF. L'_k - L_k = ln(r_k) + e with r_k = p'_k / p_k and |e| <= 2u
  //   (|L'_k| + |L_k|) (the library log is within 1 ulp), and |L'_k| <=
  //   (|L_k| + |ln r_k|)(1 + 3u). Over the cells, with c_k the carriers of
  //   allele k and nHet = sum c_k / 2, their changes add to sum c_k ln r_k within
  //     hetErr = 8u (sum c_k (2 |L_k| + h_k) + nHet (1 + |lF|)),
  //   h_k >= |ln r_k| from logRatio.
  // - Every other changing cell is log(V) for the double V its expression
  //   forms: the n_k homozygous own cells of allele k, V_k = fl(q q (1 - F) +
  //   F q), and each migrant's offspring (t = 2, on its own list), V = pM[g]
  //   pS[g] or pM[g0] pS[g1] + pM[g1] pS[g0] as locusLogLikelihood forms it.
  //   Such a cell changes by ln(V'/V) + e, |e| <= 2u (|cell'| + |cell|), and
  //   |cell'| <= (|cell| + h)(1 + 5u); their |cell| add to at most A, so over
  //   them ratioErr = 2u (2A + sum n h)(1 + 8u) bounds the e.
  //   An offspring whose source is its sampled population would have its
  //   cells formed as own cells, uncounted: while there is one
  //   (offspringOfTheirOwn), the interval is not formed.
  // - Shares in proportion: when S >= 0.05, every frequency of the locus (in
  //   every population, current and proposed) is at least 2^-400 and so is
  //   R = fl(1 - p'_a), each other allele's share is p'_k = fl(fl(R p_k) / S)
  //   = p_k rho (1 + d_k), rho = R / S real, |d_k| <= 2.1u (no product or
  //   quotient leaves the normal range). Then for k != a, ln(p'_k / p_k) is
  //   ln rho within 2.1u; and an offspring cell without allele a, whose
  //   frequencies from x are all scaled so, has V'/V = rho (1 + theta) with
  //   |theta| <= 6.1u (two products and a sum in each of V and V', all of
  //   positive normal terms, and the d_k), so ln(V'/V) is ln rho within 7u.
  //   lnRho = fl(log R - log S) is within eRho = 4u (|log R| + |log S|) of
  //   ln rho. All those copies and cells are one term: mid lnRho, half eRho +
  //   8u, bound hRho = (|lnRho| + eRho + 8u) kWiden, times their number; the
  //   others are taken one by one.
  // - Each ln ratio is mid +- half (logRatio); the terms fl(mid n) and their
  //   fp sums midSum, midAbs, halfSum, boundSum (M terms, each meeting at most
  //   M + 1 roundings) give
  //     |midSum - D| <= halfSum kWiden + 2 (M + 2) u midAbs kWiden + hetErr + ratioErr,
  //   and sum |new - old| <= boundSum kWiden + hetErr + ratioErr.
  // That error goes into extraError, and that sum into absDifference, of the
  // changes handed to differenceSpread, which then bounds |fl(Snew - Sold) -
  // midSum| (it asks no more of them). The decision is fl(fl(Snew - Sold) + J),
  // J the double rescalingJacobian forms in both engines (0 with K = 2 or the
  // published rule, added then as +0, which changes nothing); the interval
  // around fl(midSum + J) gains the rounding of both additions, covered by
  // expressionRounding as in the finer interval below. Every bound quantity is
  // a sum of fewer than 2^20 non-negative terms each formed in a few
  // operations, so its own rounding is under 2^-30 relative: the factors
  // kWiden (1 + 2^-20) cover it. A zero or non-finite value on the way makes
  // the interval non-finite, which leaves the decision to the cells.
  double coarse = NAN, coarseSpread = NAN;
  double coarseX = NAN;  // the same interval around the difference alone, for a heated chain
  {
    double midSum = 0, midAbs = 0, halfSum = 0, boundSum = 0, hetMagnitude = 0, ratioBound = 0;
    int terms = 0;
    std::int32_t carriers = 0;
    const double* logP = t.logP[x][l];
    const double R = 1 - proposed;
    bool proportional = S >= 0.05 && R >= LikelihoodTables::kTinyFrequency && t.tinyFrequencies == 0;
    for (int k = 0; k < K && proportional; ++k)
      if (!(pNew[k] >= LikelihoodTables::kTinyFrequency)) proportional = false;
    LogRatio rho{0, 0, 0};
    if (proportional) {
      const double logR = std::log(R), logS = std::log(S);
      const double lnRho = logR - logS;
      const double eRho = 4 * u * (std::fabs(logR) + std::fabs(logS));
      rho = {lnRho, eRho + 8 * u, (std::fabs(lnRho) + eRho + 8 * u) * kWiden};
    }
    std::int32_t scaled = 0;  // copies and cells that change by ln rho
    auto addTerm = [&](const LogRatio& r, int n) {
      ++terms;
      const double term = r.mid * n;
      midSum += term;
      midAbs += std::fabs(term);
      halfSum += r.half * n;
      boundSum += r.bound * n;
    };
    const std::int32_t* const homozygous = t.homozygousCells[x][l];
    const std::int32_t* const heterozygous = t.heterozygousCarriers[x][l];
    for (int k = 0; k < K; ++k) {
      const int nHom = homozygous[k];
      const int nHet = heterozygous[k];
      if (nHet != 0) {
        carriers += nHet;
        if (proportional && k != a) {
          scaled += nHet;
          hetMagnitude += (2 * std::fabs(logP[k]) + rho.bound) * nHet;
        } else {
          const LogRatio r = logRatio(p[k], pNew[k]);
          addTerm(r, nHet);
          hetMagnitude += (2 * std::fabs(logP[k]) + r.bound) * nHet;
        }
      }
      if (nHom != 0) {
        const double q = p[k], qNew = pNew[k];
        const LogRatio v = logRatio(q * q * (1 - F) + F * q, qNew * qNew * (1 - F) + F * qNew);
        addTerm(v, nHom);
        ratioBound += v.bound * nHom;
      }
    }
    const int nOffspring = t.offspringUsers.count[x];
    const std::int32_t* offspring = t.offspringUsers.member[x];
    const bool countable = t.offspringOfTheirOwn == 0;
    std::int32_t plainOffspring = 0;
    const LikelihoodTables::CompactAncestry* const ancestry = t.ancestry.data();
    const double* const pmatAt = s.pmat[0][l];
    const double* const pmatNewAt = s.pmatNew[0][l];
    const std::size_t planeStride = s.pmat.rows() * s.pmat.cols();
    for (int n = 0; n < nOffspring && countable; ++n) {
      const int i = offspring[n];
      const int g0 = genotypes[i][0], g1 = genotypes[i][1];
      if (proportional && g0 != a && g1 != a) {
        ++plainOffspring;
        continue;
      }
      const LikelihoodTables::CompactAncestry r = ancestry[i];
      const double* pM = pmatAt + r.source * planeStride;
      const double* pS = pmatAt + r.sampled * planeStride;
      const double* pMNew = pmatNewAt + r.source * planeStride;
      const double* pSNew = pmatNewAt + r.sampled * planeStride;
      const LogRatio v = g0 == g1 ? logRatio(pM[g0] * pS[g0], pMNew[g0] * pSNew[g0])
                                  : logRatio(pM[g0] * pS[g1] + pM[g1] * pS[g0], pMNew[g0] * pSNew[g1] + pMNew[g1] * pSNew[g0]);
      addTerm(v, 1);
      ratioBound += v.bound;
    }
    scaled += plainOffspring;
    ratioBound += rho.bound * plainOffspring;
    if (scaled != 0) addTerm(rho, scaled);
    if (countable) {
      const double hetErr = 8 * u * (hetMagnitude + (carriers / 2) * (1 + std::fabs(logOneMinusF)));
      const double ratioErr = 2 * u * (2 * aOld + ratioBound) * (1 + 8 * u);
      CellChanges counted;
      counted.cells = terms + 4;
      counted.difference = midSum;
      counted.absDifference = (boundSum * kWiden + hetErr + ratioErr) * kWiden;
      counted.extraError = (halfSum * kWiden + 2 * (terms + 2) * u * midAbs * kWiden + hetErr + ratioErr) * kWiden;
      counted.unchanged = false;
      coarse = counted.difference + jacobian;
      coarseX = counted.difference;
      coarseSpread = (differenceSpread(t.sum, counted) +
                      expressionRounding(std::fabs(jacobian) + std::fabs(counted.difference) + 4 * aOld +
                                         4 * counted.absDifference)) *
                     kWiden;
    }
  }

  // Every user's cell, with the differences summed cell by cell, from
  // logarithms of the proposed frequencies and homozygote values (both formed
  // for every allele: nearly all of them occur among the users).
  double* const logNew = s.scratch.logNew.data();
  double* const homNew = s.scratch.homNew.data();
  CellChanges changes;
  bool formed = false;
  auto formCells = [&] {
    formed = true;
    for (int k = 0; k < K; ++k) {
      const double q = pNew[k];
      logNew[k] = std::log(q);
      homNew[k] = std::log(q * q * (1 - F) + F * q);
    }
    double diff = 0, absDiff = 0;
    bool same = true;
    const LikelihoodTables::CompactAncestry* const ancestry = t.ancestry.data();
    double* const proposedCells = t.proposedCells.data();
    const double* const pmatNewAt = s.pmatNew[0][l];
    const std::size_t planeStride = s.pmatNew.rows() * s.pmatNew.cols();
    for (int n = 0; n < nUsers; ++n) {
      const int i = users[n];
      const LikelihoodTables::CompactAncestry r = ancestry[i];
      const int g0 = genotypes[i][0], g1 = genotypes[i][1];
      double cell;
      if (r.source == r.sampled || r.time == 1) {
        // Own population: here the source is x.
        cell = g0 == g1 ? homNew[g0] : logNew[g0] + kLogTwo + logNew[g1] + logOneMinusF;
      } else if (r.time >= 2) {
        // A migrant's offspring: one allele from M, one from S (one of them x),
        // as locusLogLikelihood forms the cell.
        const double* pM = pmatNewAt + r.source * planeStride;
        const double* pS = pmatNewAt + r.sampled * planeStride;
        cell = g0 == g1 ? std::log(pM[g0] * pS[g0]) : std::log(pM[g0] * pS[g1] + pM[g1] * pS[g0]);
      } else {
        cell = locusLogLikelihood(i, l, data.individuals, s.pmatNew, s.Fvalue);
      }
      proposedCells[n] = cell;
      const double old = cells[i];
      const double change = cell - old;
      diff += change;
      absDiff += std::fabs(change);
      same = same && std::bit_cast<std::uint64_t>(cell) == std::bit_cast<std::uint64_t>(old);
    }
    changes.merge(nUsers, diff, absDiff, same);
  };

  // The finer interval, from the cells.
  auto refine = [&](double& estimate, double& spread) {
    if (!formed) formCells();
    estimate = changes.difference + jacobian;
    spread = differenceSpread(t.sum, changes) +
             expressionRounding(std::fabs(jacobian) + std::fabs(changes.difference) + 4 * cacheAbsBound(t.sum) +
                                4 * changes.absDifference);
  };
  // The same interval around the difference alone, for a heated chain.
  auto refineX = [&](double& estimate, double& spread) {
    refine(estimate, spread);
    estimate = changes.difference;
  };
  ExactSums sums;
  auto exactD = [&] {
    if (!formed) formCells();
    // logLXCacheNew with the proposal's cells, for the sum, then as it was.
    for (int n = 0; n < nUsers; ++n) s.logLXCacheNew[users[n]][l] = t.proposedCells[n];
    formExactSums(s, changes.unchanged, sums);
    for (int n = 0; n < nUsers; ++n) s.logLXCacheNew[users[n]][l] = s.logLXCache[users[n]][l];
    double d = c.beta * (sums.newSum - sums.oldSum);
    if (withJacobian) d = d + jacobian;
    return d;
  };
  bool exactUsed = false;
  bool accepted;
  // An interval that straddles 0 leaves even the draw open: the cells are
  // formed first, and a proposal that changed none is decided on its exact d.
  // A heated chain tests d = fl(beta X) (+ J), X = fl(Snew - Sold).
  const bool heated = c.beta != 1;
  auto outer = [beta = c.beta, withJacobian, jacobian](double x) {
    double d = beta * x;
    if (withJacobian) d = d + jacobian;
    return d;
  };
  bool coarseSettlesDraw;
  if (!heated) {
    coarseSettlesDraw =
        std::isfinite(coarse) && std::isfinite(coarseSpread) && (coarse > coarseSpread || coarse + coarseSpread < 0);
  } else {
    double lo = NAN, hi = NAN;
    if (std::isfinite(coarseX) && std::isfinite(coarseSpread)) temperedInterval(coarseX, coarseSpread, outer, lo, hi);
    coarseSettlesDraw = std::isfinite(lo) && std::isfinite(hi) && (lo > 0 || hi < 0);
  }
  if (!coarseSettlesDraw) {
    coarse = coarseSpread = coarseX = NAN;
    formCells();
  }
  if (formed && changes.unchanged && cacheIsFinite(t.sum)) {
    // The sum is the same sequence of doubles: fl(S - S) = +0 exactly.
    double d = 0.0;
    if (withJacobian) d = d + jacobian;
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::Strict, d);
  } else if (!heated) {
    // Without the first interval (NaN), metropolisAcceptsRefined goes to the finer one.
    accepted = metropolisAcceptsRefined(c.uniforms, t.sum, AcceptanceTest::Strict, coarse, coarseSpread, refine,
                                        exactD, exactUsed);
  } else {
    accepted = temperedMetropolisAcceptsRefined(c.uniforms, t.sum, AcceptanceTest::Strict, coarseX, coarseSpread,
                                                outer, refineX, exactD, exactUsed);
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
      t.tinyFrequencies += (pNew[k] < LikelihoodTables::kTinyFrequency) - (p[k] < LikelihoodTables::kTinyFrequency);
      s.pmat[x][l][k] = pNew[k];
      t.logP[x][l][k] = logNew[k];
      t.homozygoteKnown[x][l][k] = true;
      t.homozygoteValue[x][l][k] = homNew[k];
    }
    t.minFrequency[x][l] = smallestFrequency(pNew, K);
  } else {
    for (int k = 0; k < K; ++k) pNew[k] = s.pmat[x][l][k];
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
