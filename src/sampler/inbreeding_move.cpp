#include <bit>
#include <cmath>
#include <cstdint>

#include "model/genotype_likelihood.h"
#include "numeric/constants.h"
#include "numeric/draw_selection.h"
#include "numeric/log_bracket.h"
#include "sampler/metropolis_test.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

bool usesInbreedingOf(const Individual& r, int x) { return r.sourcePop == x && (r.migrantTime == 0 || r.migrantTime == 1); }

void scoreStraightforward(ChainContext& c, int x) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int N = data.nIndividuals, L = data.nLoci;
  for (int i = 1; i <= N; ++i)
    if (usesInbreedingOf(data.individuals[i], x))
      for (int l = 1; l <= L; ++l)
        s.logLXCacheNew[i][l] = locusLogLikelihood(i, l, data.individuals, s.pmat, s.FvalueNew);
  s.logLXNew = sumLocusLogL(N, L, s.logLXCacheNew);

  const double d = c.beta * (s.logLXNew - s.logLX);
  // Strict (d > 0 || draw <= exp(d)) here and in the allele-frequency move; the ancestry and
  // missing-genotype moves test not-less and the migration-rate move d >= 0 || draw <= exp(d): the
  // published chains need each as it stands. Pinned by
  // InbreedingMove.ImprovementIsAcceptedWithoutADrawAndOffspringKeepTheirCells and
  // InbreedingMove.WorseProposalIsAcceptedWhenTheDrawIsAtMostTheRatio.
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
  const TablePlane<const double> logP = t.logP[x];
  const TablePlane<const double> p = s.pmat[x];
  const double currentF = s.Fvalue[x];
  std::uint32_t* const stamps = t.homozygoteStamp.data();
  double* const homozygotes = t.proposedHomozygote.data();
  const std::size_t alleleStride = t.proposedHomozygote.cols();
  auto proposedHomozygote = [&](int l, int a) {
    const std::size_t at = static_cast<std::size_t>(l) * alleleStride + static_cast<std::size_t>(a);
    if (stamps[at] != stamp) {
      stamps[at] = stamp;
      const double q = p[l][a];
      homozygotes[at] = std::log(q * q * (1 - F) + F * q);
    }
    return homozygotes[at];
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
  auto intervalOf = [&](int terms, double hom, double homAbs, double& estimate, double& spread) {
    CellChanges counted;
    counted.cells = terms + 4;
    counted.difference = het + hom;
    counted.absDifference = 2 * (std::fabs(het) + homAbs) + 8 * u * aOld;
    counted.extraError = 8 * u * aOld + 8 * u * std::fabs(het);
    counted.unchanged = false;
    estimate = counted.difference;
    spread = differenceSpread(t.sum, counted) +
             expressionRounding(std::fabs(estimate) + 4 * aOld + 4 * counted.absDifference);
  };

  // The coarse interval, without logarithms, over the listed slots (those
  // with n > 0; in list order, which the bounds below allow). A homozygote
  // value is log(V) for the double V = fl(q q (1 - F) + F q) it is formed
  // from, and the library log is within 1 ulp (2u relative) of the real
  // logarithm, so hom' - hom = ln(V'/V) + e with |e| <= 2u (|hom'| + |hom|).
  // When r = fl(V'/V) is a positive normal double (tested for every term;
  // otherwise the coarse interval is not used), V'/V lies within a relative
  // u of r and mid = bracketLog(r) is within half = kLogBracketAbs +
  // kLogBracketRel |mid| of ln(V'/V); the term of (l, a) is taken as n mid,
  // within n half of n ln(V'/V). Over the M terms, the fp sums midSum and
  // midAbs of fl(mid n) and |fl(mid n)| (formed by at most M + 1 roundings
  // each) and halfSum >= the real sum of n half give
  //   |midSum - T| <= halfSum kWiden + 2 (M + 2) u midAbs kWiden + 2u sum n (|hom'| + |hom|),
  // T the real sum of n (hom' - hom); the n |hom| are cells of the cache, so
  // their sum is at most A, that of the n |hom'| at most A + sum n |hom' - hom|,
  // and the last term is below 8u (A + midAbs + halfSum). The sum of
  // n |hom' - hom| is at most 2 (midAbs + halfSum), the homAbs of the
  // interval above.
  // halfSum is formed from the count of the cells, nSum (an exact integer),
  // and midAbs: the real sum of n half is kLogBracketAbs nSum +
  // kLogBracketRel sum n |mid|, and sum n |mid| <= midAbs (1 + 2^-40) (each
  // |fl(mid n)| is within u of n |mid|, and midAbs within gamma_M of their
  // sum); halfSum = (kLogBracketAbs nSum + 2 kLogBracketRel midAbs) kWiden
  // covers that and its own four roundings.
  constexpr double kWiden = 1 + 0x1p-20;
  const LogBracketTable& logTable = logBracketTable();
  const int terms = t.homozygousSlotCount[x];
  const std::int32_t* listed = t.homozygousSlots[x];
  const TablePlane<const std::int32_t> counts = t.homozygousCells[x];
  const int slots = t.alleleSlots;
  const double currentComplement = 1 - currentF, complement = 1 - F;
  double midSum = 0, midAbs = 0;
  std::int64_t nSum = 0;
  bool normal = true;
  for (int k = 0; k < terms; ++k) {
    const int slot = listed[k];
    const int l = slot / slots, a = slot % slots;
    const int n = counts[l][a];
    const double q = p[l][a];
    const double v = q * q * currentComplement + currentF * q;
    const double vNew = q * q * complement + F * q;
    const double r = vNew / v;
    normal = normal & (r >= 0x1p-1022) & (r <= 0x1.fffffffffffffp+1023);
    const double term = bracketLog(logTable, r) * n;
    midSum += term;
    midAbs += std::fabs(term);
    nSum += n;
  }
  const double halfSum =
      (kLogBracketAbs * static_cast<double>(nSum) + 2 * kLogBracketRel * midAbs) * kWiden;
  double coarse = 0, coarseSpread = 0;
  intervalOf(terms, midSum, 2 * (midAbs + halfSum), coarse, coarseSpread);
  coarseSpread = (coarseSpread + halfSum * kWiden + 2 * (terms + 2) * u * midAbs * kWiden +
                  8 * u * (aOld + midAbs + halfSum)) *
                 kWiden;
  if (!normal) coarseSpread = HUGE_VAL;  // leaves the test to the finer interval

  // The finer interval, from the homozygote values themselves.
  auto refine = [&](double& estimate, double& spread) {
    double hom = 0, homAbs = 0;
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < data.nAlleles[l]; ++a) {
        const int n = t.homozygousCells[x][l][a];
        if (n == 0) continue;
        const double term = (proposedHomozygote(l, a) - currentHomozygote(l, a)) * n;
        hom += term;
        homAbs += std::fabs(term);
      }
    intervalOf(terms, hom, homAbs, estimate, spread);
  };

  // The cells, into logLXCacheNew, with their differences summed.
  CellChanges changes;
  bool formed = false;
  const int nUsers = t.inbreedingUsers.count[x];
  const std::int32_t* users = t.inbreedingUsers.member[x];
  // The users lie scattered in memory: the individual and the two cache rows
  // of each are fetched a few users ahead.
  constexpr int kAhead = 4;
  const std::size_t genotypeRowBytes = data.individuals.recordStride();
  const std::size_t cacheRowBytes = s.logLXCache.cols() * sizeof(double);
  // At most the first kLines lines of each row, written out in the loop
  // itself (from a lambda the compiler dropped them).
  constexpr std::size_t kLines = 8;
  double* const cacheNewAt = s.logLXCacheNew.data();
  const double* const cacheAt = s.logLXCache.data();
  const std::size_t cacheStride = s.logLXCache.cols();
  auto formCells = [&] {
    formed = true;
    for (int k = 0; k < nUsers; ++k) {
      if (k + kAhead < nUsers) {
        const int ahead = users[k + kAhead];
        const char* genotypes = static_cast<const char*>(data.individuals.recordBytes(ahead));
        const char* cells = reinterpret_cast<const char*>(cacheAt + static_cast<std::size_t>(ahead) * cacheStride);
        const char* cellsNew = reinterpret_cast<const char*>(cacheNewAt + static_cast<std::size_t>(ahead) * cacheStride);
        for (std::size_t line = 0; line < kLines; ++line)
          if (64 * line < genotypeRowBytes) __builtin_prefetch(genotypes + 64 * line);
        for (std::size_t line = 0; line < kLines; ++line)
          if (64 * line < cacheRowBytes) {
            __builtin_prefetch(cells + 64 * line);
            __builtin_prefetch(cellsNew + 64 * line, 1);
          }
      }
      const int i = users[k];
      const Individual& r = data.individuals[i];
      if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;  // a cell of 0 that stays 0
      double* cellsNew = cacheNewAt + static_cast<std::size_t>(i) * cacheStride;
      const double* cells = cacheAt + static_cast<std::size_t>(i) * cacheStride;
      const std::int32_t(*const genotype)[2] = r.genotype;
      auto cellOf = [&](int l) {
        const int g0 = genotype[l][0], g1 = genotype[l][1];
        return g0 == g1 ? proposedHomozygote(l, g0) : logP[l][g0] + kLogTwo + logP[l][g1] + logOneMinusF;
      };
      // Two running sums of the changes over alternate loci, for two shorter
      // chains of additions (the bound of the difference allows any order).
      double diff0 = 0, absDiff0 = 0, diff1 = 0, absDiff1 = 0;
      std::uint64_t differingBits = 0;
      int l = 1;
      for (; l + 1 <= L; l += 2) {
        const double cell0 = cellOf(l), cell1 = cellOf(l + 1);
        cellsNew[l] = cell0;
        cellsNew[l + 1] = cell1;
        const double change0 = cell0 - cells[l], change1 = cell1 - cells[l + 1];
        diff0 += change0;
        diff1 += change1;
        absDiff0 += std::fabs(change0);
        absDiff1 += std::fabs(change1);
        differingBits |= (std::bit_cast<std::uint64_t>(cell0) ^ std::bit_cast<std::uint64_t>(cells[l])) |
                         (std::bit_cast<std::uint64_t>(cell1) ^ std::bit_cast<std::uint64_t>(cells[l + 1]));
      }
      if (l <= L) {
        const double cell = cellOf(l);
        cellsNew[l] = cell;
        const double change = cell - cells[l];
        diff0 += change;
        absDiff0 += std::fabs(change);
        differingBits |= std::bit_cast<std::uint64_t>(cell) ^ std::bit_cast<std::uint64_t>(cells[l]);
      }
      changes.merge(L, diff0 + diff1, absDiff0 + absDiff1, differingBits == 0);
    }
  };

  ExactSums sums;
  auto exactD = [&] {
    formCells();
    formExactSums(s, changes.unchanged, sums);
    return c.beta * (sums.newSum - sums.oldSum);
  };
  bool exactUsed = false;
  bool accepted;
  if (nHet == 0 && terms == 0 && cacheIsFinite(t.sum)) {
    // No cell reads F of x: the sum is the same sequence of doubles, fl(S - S) = +0.
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::Strict, 0.0);
  } else if (c.beta == 1) {
    accepted = metropolisAcceptsRefined(c.uniforms, t.sum, AcceptanceTest::Strict, coarse, coarseSpread, refine, exactD,
                                        exactUsed);
  } else {
    // Heated: d = fl(beta X), X the difference of the sums these intervals hold.
    const double beta = c.beta;
    auto outer = [beta](double x) { return beta * x; };
    accepted = temperedMetropolisAcceptsRefined(c.uniforms, t.sum, AcceptanceTest::Strict, coarse, coarseSpread, outer,
                                                refine, exactD, exactUsed);
  }
  if (exactUsed) restartAfterExactTest(s, accepted, sums);
  if (accepted) {
    if (!formed) formCells();
    if (!exactUsed && !changes.unchanged) acceptUnsettledChange(s, changes);
    for (int k = 0; k < nUsers; ++k) {
      const int i = users[k];
      const Individual& r = data.individuals[i];
      if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;  // its cells stayed
      writeCacheRow(s, i);
    }
    ++c.changes.nChangesF;
    s.Fvalue[x] = s.FvalueNew[x];
    t.logOneMinusF[x] = logOneMinusF;
    // The homozygote values formed for F' are now the current ones, the
    // others unknown. Values are formed only for listed slots (the cells and
    // the finer interval read no other), so those are the ones to look at.
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < data.nAlleles[l]; ++a) t.homozygoteKnown[x][l][a] = false;
    for (int k = 0; k < terms; ++k) {
      const int slot = listed[k];
      const int l = slot / slots, a = slot % slots;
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
  // The smallest frequency of x, from each locus's smallest (tabulated, or
  // formed here): a minimum of non-zero frequencies does not depend on the
  // order it is taken in.
  const bool tabulated = usesTables(c);
  double minP = 1;
  for (int l = 1; l <= data.nLoci; ++l) {
    const double m = tabulated ? s.tables.minFrequency[x][l] : smallestFrequency(s.pmat[x][l], data.nAlleles[l]);
    if (m < minP) minP = m;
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
