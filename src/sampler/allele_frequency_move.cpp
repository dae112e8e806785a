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

// Only the individuals whose cells read the frequencies of x are rescored,
// into a scratch row (logLXCacheNew is written only when the move accepts or
// needs the sequential sums);
// logarithms of the proposed frequencies, and homozygote values, are formed
// once per allele. Every cell is the expression locusLogLikelihood forms:
// own-population heterozygote log p_a + log 2 + log p_b + log(1 - F), left to
// right, homozygote log(q q (1 - F) + F q).
void scoreTabulated(ChainContext& c, int x, int l, int a, double proposed) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  const int K = data.nAlleles[l];
  const double* p = s.pmat[x][l];
  double* pNew = s.pmatNew[x][l];
  const double F = s.Fvalue[x];
  const double logOneMinusF = t.logOneMinusF[x];
  // Both formed for every allele: nearly all of them occur among the users.
  double logNew[kAlleleSlots], homNew[kAlleleSlots];
  for (int k = 0; k < K; ++k) {
    const double q = pNew[k];
    logNew[k] = std::log(q);
    homNew[k] = std::log(q * q * (1 - F) + F * q);
  }

  CellChanges changes;
  double diff = 0, absDiff = 0;
  bool same = true;
  const int nUsers = t.frequencyUsers.count[x];
  const std::int32_t* users = t.frequencyUsers.member[x];
  for (int u = 0; u < nUsers; ++u) {
    const int i = users[u];
    const Individual& r = data.individuals[i];
    double cell;
    if (r.sourcePop == r.sampledPop || r.migrantTime == 1) {
      // Own population: here the source is x.
      const int g0 = r.genotype[l][0], g1 = r.genotype[l][1];
      cell = g0 == g1 ? homNew[g0] : logNew[g0] + kLogTwo + logNew[g1] + logOneMinusF;
    } else if (r.migrantTime >= 2) {
      // A migrant's offspring: one allele from M, one from S (one of them x),
      // as locusLogLikelihood forms the cell.
      const double* pM = s.pmatNew[r.sourcePop][l];
      const double* pS = s.pmatNew[r.sampledPop][l];
      const int g0 = r.genotype[l][0], g1 = r.genotype[l][1];
      cell = g0 == g1 ? std::log(pM[g0] * pS[g0]) : std::log(pM[g0] * pS[g1] + pM[g1] * pS[g0]);
    } else {
      cell = locusLogLikelihood(i, l, data.individuals, s.pmatNew, s.Fvalue);
    }
    t.proposedCells[u] = cell;
    const double old = s.logLXCache[i][l];
    const double change = cell - old;
    diff += change;
    absDiff += std::fabs(change);
    same = same && std::bit_cast<std::uint64_t>(cell) == std::bit_cast<std::uint64_t>(old);
  }
  changes.merge(nUsers, diff, absDiff, same);

  const bool corrected = c.rules == MoveRules::Corrected;
  const bool withJacobian = corrected && K != 2;
  const double jacobian = withJacobian ? rescalingJacobian(K, proposed, p[a]) : 0.0;
  const double estimate = changes.difference + jacobian;
  const double spread = differenceSpread(t.sum, changes) +
                        expressionRounding(std::fabs(jacobian) + std::fabs(changes.difference) +
                                           4 * cacheAbsBound(t.sum) + 4 * changes.absDifference);
  ExactSums sums;
  auto exactD = [&] {
    // logLXCacheNew with the proposal's cells, for the sum, then as it was.
    for (int u = 0; u < nUsers; ++u) s.logLXCacheNew[users[u]][l] = t.proposedCells[u];
    formExactSums(s, changes.unchanged, sums);
    for (int u = 0; u < nUsers; ++u) s.logLXCacheNew[users[u]][l] = s.logLXCache[users[u]][l];
    double d = sums.newSum - sums.oldSum;
    if (withJacobian) d = d + jacobian;
    return d;
  };
  bool exactUsed = false;
  bool accepted;
  if (changes.unchanged && cacheIsFinite(t.sum)) {
    // The sum is the same sequence of doubles: fl(S - S) = +0 exactly.
    double d = 0.0;
    if (withJacobian) d = d + jacobian;
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::Strict, d);
  } else {
    accepted = metropolisAccepts(c.uniforms, t.sum, AcceptanceTest::Strict, estimate, spread, exactD, exactUsed);
  }
  if (exactUsed) restartAfterExactTest(s, accepted, sums);
  if (accepted) {
    if (!exactUsed && !changes.unchanged) acceptUnsettledChange(s, changes);
    ++c.changes.nChangesP;
    for (int u = 0; u < nUsers; ++u) {
      writeCacheCell(s, users[u], l, t.proposedCells[u]);
      s.logLXCacheNew[users[u]][l] = t.proposedCells[u];
    }
    for (int k = 0; k < K; ++k) {
      s.pmat[x][l][k] = pNew[k];
      t.logP[x][l][k] = logNew[k];
      t.homozygoteKnown[x][l][k] = true;
      t.homozygoteValue[x][l][k] = homNew[k];
    }
    t.smallestFrequency[x][l] = runningMinimumFrequency(pNew, K);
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
