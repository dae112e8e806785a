#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/genotype_likelihood.h"
#include "numeric/draw_selection.h"
#include "sampler/metropolis_test.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

bool usesInbreedingOf(const Individual& r, int x) { return r.sourcePop == x && (r.migrantTime == 0 || r.migrantTime == 1); }

// log 2, as the heterozygote cell forms it.
const double kLogTwo = std::log(2.0);

void scoreStraightforward(ChainContext& c, int x) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int N = data.nIndividuals, L = data.nLoci;
  for (int i = 1; i <= N; ++i)
    if (usesInbreedingOf(data.individuals[i], x))
      for (int l = 1; l <= L; ++l)
        s.logLXCacheNew[i][l] = locusLogLikelihood(i, l, data.individuals, s.pmat, s.FvalueNew);
  s.logLXNew = sumLocusLogL(N, L, s.logLXCacheNew);

  const double d = s.logLXNew - s.logLX;
  // Strict here, not-less in the ancestry, missing and migration moves: the published chains need both as they stand.
  const bool accepted = d > 0 || c.uniforms.draw() <= std::exp(d);
  if (accepted) {
    s.logLX = s.logLXNew;
    for (int i = 1; i <= N; ++i)
      if (usesInbreedingOf(data.individuals[i], x))
        for (int l = 1; l <= L; ++l) s.logLXCache[i][l] = s.logLXCacheNew[i][l];
    ++c.changes.nChangesF;
    s.Fvalue[x] = s.FvalueNew[x];
  } else {
    s.FvalueNew[x] = s.Fvalue[x];
    for (int i = 1; i <= N; ++i)
      if (usesInbreedingOf(data.individuals[i], x))
        for (int l = 1; l <= L; ++l) s.logLXCacheNew[i][l] = s.logLXCache[i][l];
  }
}


// The cells that read F of x are all own-population cells of x: the
// heterozygote fl(A + log(1 - F)) with A = log p_a + log 2 + log p_b (left to
// right, as locusLogLikelihood forms it, from the tabulated logarithms), the
// homozygote log(q q (1 - F) + F q), one value per (locus, allele).
//
// The test is decided from the counts of those cells: with Delta = log(1 - F')
// - log(1 - F) (the two doubles), every heterozygous cell changes by Delta
// up to the rounding of its last addition, and every homozygous cell of
// (l, a) changes by hom'(l, a) - hom(l, a) exactly. The cells themselves are
// formed only when the test needs them: on acceptance, or when the bound
// leaves the outcome open.
void scoreTabulated(ChainContext& c, int x) {
  constexpr double u = 0x1p-53;
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  const int L = data.nLoci;
  const double F = s.FvalueNew[x];
  const double logOneMinusF = std::log(1 - F);
  const std::uint32_t stamp = ++t.proposalStamp;
  const double (*logP)[kAlleleSlots] = t.logP[x];
  const double (*p)[kAlleleSlots] = s.pmat[x];
  const double currentF = s.Fvalue[x];
  auto proposedHomozygote = [&](int l, int a) {
    if (t.homozygoteStamp[l][a] != stamp) {
      t.homozygoteStamp[l][a] = stamp;
      const double q = p[l][a];
      t.proposedHomozygote[l][a] = std::log(q * q * (1 - F) + F * q);
    }
    return t.proposedHomozygote[l][a];
  };
  auto currentHomozygote = [&](int l, int a) {
    if (!t.homozygoteKnown[x][l][a]) {
      t.homozygoteKnown[x][l][a] = true;
      const double q = p[l][a];
      t.homozygoteValue[x][l][a] = std::log(q * q * (1 - currentF) + currentF * q);
    }
    return t.homozygoteValue[x][l][a];
  };

  // The estimate from the counts. Error bound, with A the real sum of |cells|
  // of the cache (at most cacheAbsBound) and u = 2^-53:
  // - a heterozygous cell is fl(A_k + lF) before and fl(A_k + lF') after, so
  //   it changes by (lF' - lF) + e_k with |e_k| <= u (|A_k + lF| + |A_k + lF'|)
  //   <= 2u (2 |cell_k| + |lF' - lF|) (first order in u; the factor 2 covers
  //   the rest); summed over the cells, at most 4u A + 2u nHet |lF' - lF|;
  // - Delta = fl(lF' - lF) and fl(nHet Delta) add at most 3u nHet |Delta|;
  // - each homozygote term fl(fl(hom' - hom) n) is within 3u of n (hom' - hom),
  //   and the fp sum of the M terms within gamma_M of their absolute sum;
  // - the last addition rounds by at most u (|het| + |hom|).
  // So |difference - D| <= 8u A + 8u nHet |Delta| + 2 (M + 4) u homAbs, with
  // room to spare; and sum |new_k - old_k| <= nHet |Delta| (1 + u) + 4u A +
  // 2u nHet |Delta| + homAbs (1 + (M + 3) u), at most absDifference below.
  // homAbs may be any bound at least the real sum of n |hom' - hom|.
  const double delta = logOneMinusF - t.logOneMinusF[x];
  const int nHet = t.heterozygousCells[x];
  const double het = nHet * delta;
  const double aOld = cacheAbsBound(t.sum);
  auto intervalOf = [&](int terms, double hom, double homAbs, double& estimate, double& spread,
                        CellChanges& counted) {
    counted.cells = terms + 4;
    counted.difference = het + hom;
    counted.absDifference = 2 * (std::fabs(het) + homAbs) + 8 * u * aOld;
    counted.extraError = 8 * u * aOld + 8 * u * std::fabs(het);
    counted.unchanged = false;
    estimate = counted.difference;
    spread = differenceSpread(t.sum, counted) +
             expressionRounding(std::fabs(estimate) + 4 * aOld + 4 * counted.absDifference);
  };

  // The coarse interval, without logarithms. A homozygote value is
  // log(V) for the double V = fl(q q (1 - F) + F q) it is formed from, and
  // the library log is within 1 ulp (2u relative) of the real logarithm, so
  // hom' - hom = ln(V'/V) + e with |e| <= 2u (|hom'| + |hom|). With
  // D = |V' - V|, m = min(V, V') > 0 and z = D / m, |ln(V'/V)| = ln(1 + z),
  // the sign that of V' - V, and for z >= 0
  //   G(z) = 2z / (2 + z) <= ln(1 + z) <= z (6 + z) / (6 + 4z) = H(z).
  // Both are formed from d = fl(V' - V) (in absolute value) and m, without
  // forming z: G = 2d / (2m + d) and H = d (6m + d) / (m (6m + 4d)), the
  // functions at z' = d / m = z (1 + e'), |e'| <= u. The relative change of
  // G and H with z is at most that of z (z G'/G = 2 / (2 + z) and
  // z H'/H = 1 - 18z / ((6 + z)(6 + 4z)) lie in [2/3, 1]), so G(z') and
  // H(z') are within a factor 1 +- 2u of G(z) and H(z); the two and five
  // further roundings (the two 6m round alike and move 6m + d and 6m + 4d by
  // at most u each) keep fl(G) within 1 +- 8u and fl(H) within 1 +- 12u,
  // and g = fl(fl(G)(1 - 2^-40)) <= G(z), h = fl(fl(H)(1 + 2^-40)) >= H(z).
  // No step leaves the normal range when m >= 2^-400: V' and V are at most
  // 1, a nonzero d is a multiple of an ulp of m (above 2^-53 m), so every
  // sum, product and quotient lies within [2^-900, 2^500] or is 0 with d
  // (then g = h = 0, and V' = V makes hom' = hom exactly). A smaller m,
  // m <= 0 or a value that is not a number gives an infinite half below, and
  // the finer interval decides. The term of (l, a) is then taken as
  // n sign mid, mid = fl((g + h) / 2), within n half, half >= (h - g) / 2 +
  // u h, of n ln(V'/V). Over the M terms, the fp sums midSum, midAbs and
  // halfSum (formed by at most M + 1 roundings each) give
  //   |midSum - T| <= halfSum kWiden + 2 (M + 2) u midAbs kWiden + 2u sum n (|hom'| + |hom|),
  // T the real sum of n (hom' - hom); the n |hom| are cells of the cache, so
  // their sum is at most A, that of the n |hom'| at most A + sum n |hom' - hom|,
  // and the last term is below 8u (A + midAbs + halfSum). The sum of
  // n |hom' - hom| is at most 2 (midAbs + halfSum), the homAbs of the
  // interval above.
  constexpr double kOut = 0x1p-40;
  constexpr double kWiden = 1 + 0x1p-20;
  // The terms go over the pairs with a homozygous cell, in the order of
  // their list: every bound here holds for any order of the terms.
  const int terms = t.homozygousPairCount[x];
  const std::int16_t* pairs = t.homozygousPair[x];
  const std::int32_t (*counts)[kAlleleSlots] = t.homozygousCells[x];
  double midSum = 0, midAbs = 0, halfSum = 0;
  for (int k = 0; k < terms; ++k) {
    const int l = pairs[k] / kAlleleSlots, a = pairs[k] % kAlleleSlots;
    const int n = counts[l][a];
    const double q = p[l][a];
    const double v = q * q * (1 - currentF) + currentF * q;
    const double vNew = q * q * (1 - F) + F * q;
    const double d = std::fabs(vNew - v);
    const double m = vNew < v ? vNew : v;
    const double g = 2 * d / (2 * m + d) * (1 - kOut);
    const double h = d * (6 * m + d) / (m * (6 * m + 4 * d)) * (1 + kOut);
    const double mid = (g + h) * 0.5;
    const double half = (h - g) * 0.5 * kWiden + 4 * u * h;
    const double term = (vNew < v ? -mid : mid) * n;
    midSum += term;
    midAbs += std::fabs(term);
    halfSum += m >= 0x1p-400 ? half * n : HUGE_VAL;
  }
  double coarse = 0, coarseSpread = 0;
  CellChanges coarseChanges;
  intervalOf(terms, midSum, 2 * (midAbs + halfSum), coarse, coarseSpread, coarseChanges);
  coarseSpread = (coarseSpread + halfSum * kWiden + 2 * (terms + 2) * u * midAbs * kWiden +
                  8 * u * (aOld + midAbs + halfSum)) *
                 kWiden;

  // The finer interval, from the homozygote values themselves; its changes
  // move the sum's estimate when the test accepts without the exact sums.
  CellChanges refined;
  bool refinedKnown = false;
  auto refine = [&](double& estimate, double& spread) {
    refinedKnown = true;
    double hom = 0, homAbs = 0;
    for (int k = 0; k < terms; ++k) {
      const int l = pairs[k] / kAlleleSlots, a = pairs[k] % kAlleleSlots;
      const int n = counts[l][a];
      const double term = (proposedHomozygote(l, a) - currentHomozygote(l, a)) * n;
      hom += term;
      homAbs += std::fabs(term);
    }
    intervalOf(terms, hom, homAbs, estimate, spread, refined);
  };

  // The cells, into logLXCacheNew, with their differences summed (for the
  // exact sums, which need to know whether any cell changed).
  CellChanges changes;
  bool formed = false;
  const int nUsers = t.inbreedingUsers.count[x];
  const std::int32_t* users = t.inbreedingUsers.member[x];
  auto proposedCell = [&](const Individual& r, int l) {
    const int g0 = r.genotype[l][0], g1 = r.genotype[l][1];
    return g0 == g1 ? proposedHomozygote(l, g0) : logP[l][g0] + kLogTwo + logP[l][g1] + logOneMinusF;
  };
  auto formCells = [&] {
    formed = true;
    for (int k = 0; k < nUsers; ++k) {
      const int i = users[k];
      const Individual& r = data.individuals[i];
      if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;  // a cell of 0 that stays 0
      double* cellsNew = s.logLXCacheNew[i];
      const double* cells = s.logLXCache[i];
      // The differences of odd and even loci are summed apart, so that the
      // two running sums overlap (the bounds hold for any order of adding).
      double diff[2] = {0, 0}, absDiff[2] = {0, 0};
      std::uint64_t differs = 0;
      for (int l = 1; l <= L; ++l) {
        const double cell = proposedCell(r, l);
        cellsNew[l] = cell;
        const double change = cell - cells[l];
        diff[l & 1] += change;
        absDiff[l & 1] += std::fabs(change);
        differs |= std::bit_cast<std::uint64_t>(cell) ^ std::bit_cast<std::uint64_t>(cells[l]);
      }
      changes.merge(L, diff[0] + diff[1], absDiff[0] + absDiff[1], differs == 0);
    }
  };

  ExactSums sums;
  auto exactD = [&] {
    formCells();
    formExactSums(s, changes.unchanged, sums);
    return sums.newSum - sums.oldSum;
  };
  bool exactUsed = false;
  bool accepted;
  if (nHet == 0 && terms == 0 && cacheIsFinite(t.sum)) {
    // No cell reads F of x: the sum is the same sequence of doubles, fl(S - S) = +0.
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::Strict, 0.0);
  } else {
    accepted = metropolisAcceptsRefined(c.uniforms, t.sum, AcceptanceTest::Strict, coarse, coarseSpread, refine, exactD,
                                        exactUsed);
  }
  if (exactUsed) restartAfterExactTest(s, accepted, sums);
  if (accepted) {
    if (!formed && (nHet != 0 || terms != 0)) {
      // Accepted on bounds: the cells are formed without their differences,
      // and the estimate of the sum moves by the finer interval (formed now
      // if the test did not need it), whose difference is within
      // differenceSpread of the real change and whose absolute difference
      // bounds the real sum of |new - old| (see intervalOf).
      if (!refinedKnown) {
        double estimate = 0, spread = 0;
        refine(estimate, spread);
      }
      for (int k = 0; k < nUsers; ++k) {
        const int i = users[k];
        const Individual& r = data.individuals[i];
        if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;
        double* cellsNew = s.logLXCacheNew[i];
        for (int l = 1; l <= L; ++l) cellsNew[l] = proposedCell(r, l);
      }
      acceptUnsettledChange(s, refined);
    }
    // (With no cell reading F of x, nothing changes.)
    for (int k = 0; k < nUsers; ++k) {
      const int i = users[k];
      const Individual& r = data.individuals[i];
      if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;  // its cells stayed
      writeCacheRow(s, i);
    }
    ++c.changes.nChangesF;
    s.Fvalue[x] = s.FvalueNew[x];
    t.logOneMinusF[x] = logOneMinusF;
    // The homozygote values formed for F' are now the current ones, and no
    // other value of x is known. Values are formed only for pairs in the
    // list (the finer interval goes over it, and every homozygous cell
    // formed is one of its pairs).
    for (int l = 1; l <= L; ++l) std::fill_n(t.homozygoteKnown[x][l], data.nAlleles[l], false);
    for (int k = 0; k < terms; ++k) {
      const int l = pairs[k] / kAlleleSlots, a = pairs[k] % kAlleleSlots;
      if (t.homozygoteStamp[l][a] != stamp) continue;
      t.homozygoteKnown[x][l][a] = true;
      t.homozygoteValue[x][l][a] = t.proposedHomozygote[l][a];
    }
  } else {
    s.FvalueNew[x] = s.Fvalue[x];
    if (formed)
      for (int k = 0; k < nUsers; ++k) {
        const int i = users[k];
        for (int l = 1; l <= L; ++l) s.logLXCacheNew[i][l] = s.logLXCache[i][l];
      }
  }
}

}  // namespace

void inbreedingMove(ChainContext& c) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const double deltaF = c.windows.deltaF;

  const int x = selectIndex(c.uniforms.draw(), data.nPops) + 1;
  // The smallest frequency of x: from each locus's smallest when tabulated
  // (a minimum does not depend on the order it is taken in).
  double minP = 1;
  if (usesTables(c)) {
    for (int l = 1; l <= data.nLoci; ++l)
      if (s.tables.minFrequency[x][l] < minP) minP = s.tables.minFrequency[x][l];
  } else {
    for (int l = 1; l <= data.nLoci; ++l)
      for (int k = 0; k < data.nAlleles[l]; ++k)
        if (s.pmat[x][l][k] < minP) minP = s.pmat[x][l][k];
  }
  const double step = 2 * c.uniforms.draw() * deltaF - deltaF;

  const double y = s.Fvalue[x] + step;
  // At F = g the homozygote of the rarest allele has probability zero. With
  // every frequency at 1 there is no such allele and -1 is the floor.
  const double g = minP == 1 ? -1.0 : minP / (minP - 1);
  const double proposed = y < g ? 2 * g - y : y > 1 ? 2 - y : y;
  // A reflection that overshoots the other bound (windows above 1) would
  // make some genotype probability negative: such a proposal is refused.
  if (!(proposed >= g && proposed <= 1)) return;
  s.FvalueNew[x] = proposed;

  if (usesTables(c))
    scoreTabulated(c, x);
  else
    scoreStraightforward(c, x);
}

}  // namespace migrastat
