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


// Only the individuals whose cells read F of x are rescored, all of them
// own-population cells of x: the heterozygote log p_a + log 2 + log p_b +
// log(1 - F) from the tabulated logarithms of the frequencies (left to right,
// as locusLogLikelihood forms it), the homozygote log(q q (1 - F) + F q) once
// per (locus, allele) that occurs.
void scoreTabulated(ChainContext& c, int x) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  const int L = data.nLoci;
  const double F = s.FvalueNew[x];
  const double logOneMinusF = std::log(1 - F);
  const std::uint32_t stamp = ++t.proposalStamp;
  const double (*logP)[kAlleleSlots] = t.logP[x];
  const double (*p)[kAlleleSlots] = s.pmat[x];

  CellChanges changes;
  const int nUsers = t.inbreedingUsers.count[x];
  const std::int32_t* users = t.inbreedingUsers.member[x];
  for (int u = 0; u < nUsers; ++u) {
    const int i = users[u];
    const Individual& r = data.individuals[i];
    if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;  // a cell of 0 that stays 0
    double* cellsNew = s.logLXCacheNew[i];
    const double* cells = s.logLXCache[i];
    // The row's differences in local sums (their order is free: they only
    // feed the estimate).
    double diff = 0, absDiff = 0;
    bool same = true;
    for (int l = 1; l <= L; ++l) {
      const int g0 = r.genotype[l][0], g1 = r.genotype[l][1];
      double cell;
      if (g0 == g1) {
        if (t.homozygoteStamp[l][g0] != stamp) {
          t.homozygoteStamp[l][g0] = stamp;
          const double q = p[l][g0];
          t.proposedHomozygote[l][g0] = std::log(q * q * (1 - F) + F * q);
        }
        cell = t.proposedHomozygote[l][g0];
      } else {
        cell = logP[l][g0] + kLogTwo + logP[l][g1] + logOneMinusF;
      }
      cellsNew[l] = cell;
      const double change = cell - cells[l];
      diff += change;
      absDiff += std::fabs(change);
      same = same && std::bit_cast<std::uint64_t>(cell) == std::bit_cast<std::uint64_t>(cells[l]);
    }
    changes.merge(L, diff, absDiff, same);
  }

  const double estimate = changes.difference;
  const double spread = differenceSpread(t.sum, changes) +
                        expressionRounding(std::fabs(changes.difference) + 4 * cacheAbsBound(t.sum) +
                                           4 * changes.absDifference);
  ExactSums sums;
  auto exactD = [&] {
    formExactSums(s, changes.unchanged, sums);
    return sums.newSum - sums.oldSum;
  };
  bool exactUsed = false;
  bool accepted;
  if (changes.unchanged && cacheIsFinite(t.sum))
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::Strict, 0.0);  // fl(S - S) = +0
  else
    accepted = metropolisAccepts(c.uniforms, t.sum, AcceptanceTest::Strict, estimate, spread, exactD, exactUsed);
  if (exactUsed) restartAfterExactTest(s, accepted, sums);
  if (accepted) {
    if (!exactUsed && !changes.unchanged) acceptUnsettledChange(s, changes);
    for (int u = 0; u < nUsers; ++u) {
      const int i = users[u];
      const Individual& r = data.individuals[i];
      if (!(r.sourcePop == r.sampledPop || r.migrantTime == 1)) continue;  // its cells stayed
      for (int l = 1; l <= L; ++l) writeCacheCell(s, i, l, s.logLXCacheNew[i][l]);
    }
    ++c.changes.nChangesF;
    s.Fvalue[x] = s.FvalueNew[x];
    t.logOneMinusF[x] = logOneMinusF;
  } else {
    s.FvalueNew[x] = s.Fvalue[x];
    for (int u = 0; u < nUsers; ++u) {
      const int i = users[u];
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
  double minP = 1;
  for (int l = 1; l <= data.nLoci; ++l)
    for (int k = 0; k < data.nAlleles[l]; ++k)
      if (s.pmat[x][l][k] < minP) minP = s.pmat[x][l][k];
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
