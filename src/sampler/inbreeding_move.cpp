#include <bit>
#include <cmath>
#include <cstdint>

#include "model/genotype_likelihood.h"
#include "numeric/constants.h"
#include "numeric/draw_selection.h"
#include "numeric/fast_bounds.h"
#include "sampler/metropolis_test.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

bool usesInbreedingOf(const Individual& r, int x) {
  return r.sourcePop == x && (r.migrantTime == 0 || r.migrantTime == 1);
}

void scoreStraightforward(ChainContext& c, int x) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int N = data.nIndividuals, L = data.nLoci;
  for (int i = 1; i <= N; ++i)
    if (usesInbreedingOf(data.individuals[i], x))
      for (int l = 1; l <= L; ++l)
        s.logLXCacheNew[i][l] = locusLogLikelihood(i, l, data.individuals, s.pmat, s.FvalueNew);
  s.logLXNew = cacheTotal(N, L, s.logLXCacheNew, s.exactGenotypeSum);
  const double change =
      s.exactGenotypeSum ? exactCacheChange(N, L, s.logLXCacheNew, s.logLXCache) : s.logLXNew - s.logLX;

  const double d = c.beta * change;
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

// One proposal F' of the inbreeding move as its tabulated scorer reads it.
// The cells that read F of x are all own-population cells of x: the
// heterozygote fl(A + log(1 - F)) with A = log p_a + log 2 + log p_b (left to
// right, as locusLogLikelihood forms it, from the tabulated logarithms), the
// homozygote log(q q (1 - F) + F q), one value per (locus, allele), formed
// at most once per proposal (stamped) and kept while F stays.
struct InbreedingProposal {
  ChainContext& c;
  ChainState& s;
  LikelihoodTables& t;
  int x, L;
  double F, logOneMinusF, currentF;
  std::uint32_t stamp;
  TablePlane<const double> logP;
  TablePlane<const double> p;
  std::uint32_t* stamps;
  double* homozygotes;
  std::size_t alleleStride;
  // The homozygous slots of x, in list order, as l alleleSlots + a.
  int terms;
  const std::int32_t* listed;
  int slots;

  [[gnu::always_inline]] double proposedHomozygote(int l, int a) const {
    const std::size_t at = static_cast<std::size_t>(l) * alleleStride + static_cast<std::size_t>(a);
    if (stamps[at] != stamp) {
      stamps[at] = stamp;
      const double q = p[l][a];
      homozygotes[at] = std::log(q * q * (1 - F) + F * q);
    }
    return homozygotes[at];
  }
  double currentHomozygote(int l, int a) const {
    if (!t.homozygoteKnown[x][l][a]) {
      t.homozygoteKnown[x][l][a] = true;
      const double q = p[l][a];
      t.homozygoteValue[x][l][a] = std::log(q * q * (1 - currentF) + currentF * q);
    }
    return t.homozygoteValue[x][l][a];
  }
};

// The interval around the change of x's cells from the counts: the
// heterozygous cells' nHet Delta, Delta = fl(log(1 - F') - log(1 - F)), plus
// hom, the homozygous cells' change, homAbs a bound on its absolute sum
// (docs/numerics.md, Lemma 12).
void countedInterval(const InbreedingProposal& m, double hom, double homAbs, double& estimate, double& spread) {
  constexpr double u = kUnitRoundoff;
  const LikelihoodTables& t = m.t;
  const double het = t.heterozygousCells[m.x] * (m.logOneMinusF - t.logOneMinusF[m.x]);
  const double aOld = cacheAbsBound(t.sum);
  CellChanges counted;
  counted.cells = m.terms + 4;
  counted.difference = het + hom;
  counted.absDifference = 2 * (std::fabs(het) + homAbs) + 8 * u * aOld;
  counted.extraError = 8 * u * aOld + 8 * u * std::fabs(het);
  counted.unchanged = false;
  estimate = counted.difference;
  spread = differenceSpread(t.sum, counted) +
           expressionRounding(std::fabs(estimate) + sumOperandsBound(t.sum) + 4 * counted.absDifference);
}

// The coarse interval, without logarithms, over the listed slots: each
// homozygous slot's change from the ratio of its values read off the log
// bracket table (Lemmas 6 and 12). Not finite when some ratio is not a
// positive normal double, which leaves the test to the finer interval.
void coarseInterval(const InbreedingProposal& m, double& estimate, double& spread) {
  constexpr double u = kUnitRoundoff;
  const LogBracketTable& logTable = logBracketTable();
  const TablePlane<const std::int32_t> counts = m.t.homozygousCells[m.x];
  const double currentComplement = 1 - m.currentF, complement = 1 - m.F;
  BracketLogSum homSum;
  for (int k = 0; k < m.terms; ++k) {
    const int slot = m.listed[k];
    const int l = slot / m.slots, a = slot % m.slots;
    const int n = counts[l][a];
    const double q = m.p[l][a];
    const double v = q * q * currentComplement + m.currentF * q;
    const double vNew = q * q * complement + m.F * q;
    homSum.add(logTable, vNew / v, n);
  }
  const double halfSum = homSum.halfSum();
  const double aOld = cacheAbsBound(m.t.sum);
  countedInterval(m, homSum.midSum, 2 * (homSum.midAbs + halfSum), estimate, spread);
  spread = (spread + halfSum * kBoundWiden + 2 * (m.terms + 2) * u * homSum.midAbs * kBoundWiden +
            8 * u * (aOld + homSum.midAbs + halfSum)) *
           kBoundWiden;
  if (!homSum.normal) spread = HUGE_VAL;
}

// The finer interval, from the homozygote values themselves.
void finerInterval(const InbreedingProposal& m, double& estimate, double& spread) {
  const GenotypeData& data = m.c.data;
  double hom = 0, homAbs = 0;
  for (int l = 1; l <= m.L; ++l)
    for (int a = 0; a < data.nAlleles[l]; ++a) {
      const int n = m.t.homozygousCells[m.x][l][a];
      if (n == 0) continue;
      const double term = (m.proposedHomozygote(l, a) - m.currentHomozygote(l, a)) * n;
      hom += term;
      homAbs += std::fabs(term);
    }
  countedInterval(m, hom, homAbs, estimate, spread);
}

// The users' cells into logLXCacheNew, with their differences summed.
void formCells(const InbreedingProposal& m, CellChanges& changes) {
  const GenotypeData& data = m.c.data;
  const ChainState& s = m.s;
  const int L = m.L;
  const int nUsers = m.t.inbreedingUsers.count[m.x];
  const std::int32_t* users = m.t.inbreedingUsers.member[m.x];
  // The users lie scattered in memory: the individual and the two cache rows
  // of each are fetched a few users ahead.
  constexpr int kAhead = 4;
  const std::size_t genotypeRowBytes = data.individuals.recordStride();
  const std::size_t cacheRowBytes = s.logLXCache.cols() * sizeof(double);
  // At most the first kLines lines of each row, written out in the loop
  // itself (from a lambda the compiler dropped them).
  constexpr std::size_t kLines = 8;
  double* const cacheNewAt = m.s.logLXCacheNew.data();
  const double* const cacheAt = s.logLXCache.data();
  const std::size_t cacheStride = s.logLXCache.cols();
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
      return g0 == g1 ? m.proposedHomozygote(l, g0) : m.logP[l][g0] + kLogTwo + m.logP[l][g1] + m.logOneMinusF;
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
}

// The exact change of the users' cells formCells formed: the rows of those
// whose cells read F, the new cells added and the old ones subtracted.
ExactSum usersChange(const InbreedingProposal& m) {
  const GenotypeData& data = m.c.data;
  const ChainState& s = m.s;
  ExactSum delta;
  for (int k = 0; k < m.t.inbreedingUsers.count[m.x]; ++k) {
    const int i = m.t.inbreedingUsers.member[m.x][k];
    const Individual& r = data.individuals[i];
    if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;  // its cells stay
    for (int l = 1; l <= m.L; ++l) {
      delta.addChange(s.logLXCacheNew[i][l], s.logLXCache[i][l]);
    }
  }
  return delta;
}

// The accepted F' made current: the users' rows, log(1 - F), and the
// homozygote values formed for F' (the others unknown). Values are formed
// only for listed slots (the cells and the finer interval read no other),
// so those are the ones to look at.
void keepProposal(const InbreedingProposal& m) {
  const GenotypeData& data = m.c.data;
  ChainState& s = m.s;
  LikelihoodTables& t = m.t;
  const int x = m.x;
  const int nUsers = t.inbreedingUsers.count[x];
  const std::int32_t* users = t.inbreedingUsers.member[x];
  for (int k = 0; k < nUsers; ++k) {
    const int i = users[k];
    const Individual& r = data.individuals[i];
    if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;  // its cells stayed
    writeCacheRow(s, i);
  }
  s.Fvalue[x] = s.FvalueNew[x];
  t.logOneMinusF[x] = m.logOneMinusF;
  for (int l = 1; l <= m.L; ++l)
    for (int a = 0; a < data.nAlleles[l]; ++a) t.homozygoteKnown[x][l][a] = false;
  for (int k = 0; k < m.terms; ++k) {
    const int slot = m.listed[k];
    const int l = slot / m.slots, a = slot % m.slots;
    if (s.scratch.homozygoteStamp[l][a] != m.stamp) continue;
    t.homozygoteKnown[x][l][a] = true;
    t.homozygoteValue[x][l][a] = s.scratch.proposedHomozygote[l][a];
  }
}

// The test is decided from the counts of x's cells (coarseInterval, then
// finerInterval); the cells themselves are formed only when the test needs
// them: on acceptance, or when the bounds leave the outcome open.
void scoreTabulated(ChainContext& c, int x) {
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  const double F = s.FvalueNew[x];
  // A stamp that wrapped to 0 would take every slot never stamped since the
  // tables were built (stamp 0) for one of this proposal's: start them again.
  if (++s.scratch.proposalStamp == 0) {
    s.scratch.homozygoteStamp.fill(0);
    s.scratch.proposalStamp = 1;
  }
  const InbreedingProposal m{c,
                             s,
                             t,
                             x,
                             c.data.nLoci,
                             F,
                             std::log(1 - F),
                             s.Fvalue[x],
                             s.scratch.proposalStamp,
                             t.logP[x],
                             s.pmat[x],
                             s.scratch.homozygoteStamp.data(),
                             s.scratch.proposedHomozygote.data(),
                             s.scratch.proposedHomozygote.cols(),
                             t.homozygousSlotCount[x],
                             t.homozygousSlots[x],
                             t.alleleSlots};

  double coarse = 0, coarseSpread = 0;
  coarseInterval(m, coarse, coarseSpread);
  auto refine = [&](double& estimate, double& spread) { finerInterval(m, estimate, spread); };
  CellChanges changes;
  bool formed = false;
  ExactSums sums;
  auto exactD = [&] {
    formed = true;
    syncProposalCache(s);
    formCells(m, changes);
    if (t.sum.exact) return c.beta * exactChange(s, usersChange(m));
    formExactSums(s, changes.unchanged, sums);
    return c.beta * (sums.newSum - sums.oldSum);
  };
  bool exactUsed = false;
  bool accepted;
  if (t.heterozygousCells[x] == 0 && m.terms == 0 && cacheIsFinite(t.sum)) {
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
    if (!formed) formCells(m, changes);
    if ((!exactUsed || t.sum.exact) && !changes.unchanged) acceptUnsettledChange(s, changes);
    keepProposal(m);
    ++c.changes.nChangesF;
  } else {
    s.FvalueNew[x] = s.Fvalue[x];
    if (formed)
      for (int k = 0; k < t.inbreedingUsers.count[x]; ++k) {
        const int i = t.inbreedingUsers.member[x][k];
        for (int l = 1; l <= m.L; ++l) s.logLXCacheNew[i][l] = s.logLXCache[i][l];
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
