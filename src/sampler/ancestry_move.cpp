#include <cmath>

#include "model/ancestry_likelihood.h"
#include "model/genotype_likelihood.h"
#include "numeric/constants.h"
#include "numeric/draw_selection.h"
#include "sampler/metropolis_test.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

void scoreStraightforward(ChainContext& c, int i) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int N = data.nIndividuals, P = data.nPops, L = data.nLoci;
  const Individual& current = data.individuals[i];
  Individual& proposal = s.individualsNew[i];
  AncestryCounts& ancestryCounts = s.ancestryCounts;
  for (int a = 1; a <= P; ++a)
    for (int b = 1; b <= P; ++b)
      for (int k = 0; k < 3; ++k) ancestryCounts[a][b][k] = 0;
  for (int j = 1; j <= N; ++j) {
    const Individual& r = data.individuals[j];
    ++ancestryCounts[r.sampledPop][r.sourcePop][r.migrantTime];
  }

  for (int l = 1; l <= L; ++l) s.logLXCacheNew[i][l] = locusLogLikelihood(i, l, s.individualsNew, s.pmat, s.Fvalue);
  s.logLXNew = cacheTotal(N, L, s.logLXCacheNew, s.exactGenotypeSum);
  s.logLMtNew = ancestryLogLikelihood(N, P, s.individualsNew, s.migmat, s.ancestryLogConst);
  const double h = ancestryCountRatio(i, ancestryCounts, data.individuals, s.individualsNew);

  // With exact sums the genotype part is the exact change rounded once.
  const double d =
      s.exactGenotypeSum
          ? c.beta * (h + ((s.logLMtNew - s.logLMt) + exactCacheChange(N, L, s.logLXCacheNew, s.logLXCache)))
          : c.beta * (h + (s.logLMtNew + s.logLXNew - s.logLMt - s.logLX));
  // Not-less (d >= 0 || exp(d) > draw) here and in the missing-genotype move, strict in the allele and
  // inbreeding moves, d >= 0 || draw <= exp(d) in the migration-rate move: the published chains need
  // each as it stands. Pinned by AncestryMove.WorseProposalIsAcceptedOnlyWhenTheRatioExceedsTheDraw.
  const bool accepted = d >= 0 || std::exp(d) > c.uniforms.draw();
  if (accepted) {
    s.logLX = s.logLXNew;
    s.logLMt = s.logLMtNew;
    for (int l = 1; l <= L; ++l) s.logLXCache[i][l] = s.logLXCacheNew[i][l];
    data.individuals[i].sourcePop = proposal.sourcePop;
    data.individuals[i].migrantTime = proposal.migrantTime;
    s.tables.built = false;  // they no longer follow the ancestries
  } else {
    for (int l = 1; l <= L; ++l) s.logLXCacheNew[i][l] = s.logLXCache[i][l];
    proposal.sourcePop = current.sourcePop;
    proposal.migrantTime = current.migrantTime;
  }
}

// The proposed row of individual i into logLXCacheNew, with its changes:
// own-population cells from the tabulated logarithms and homozygote values
// of the proposed source (the expressions locusLogLikelihood forms), the
// cells of a migrant's offspring directly.
void formProposedRow(ChainContext& c, int i, CellChanges& changes) {
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  const Individual& proposal = s.individualsNew[i];
  const int M = proposal.sourcePop;
  const bool own = proposal.sourcePop == proposal.sampledPop || proposal.migrantTime == 1;
  for (int l = 1; l <= c.data.nLoci; ++l) {
    double cell;
    if (own) {
      const int g0 = proposal.genotype[l][0], g1 = proposal.genotype[l][1];
      if (g0 == g1) {
        if (!t.homozygoteKnown[M][l][g0]) {
          const double q = s.pmat[M][l][g0], F = s.Fvalue[M];
          t.homozygoteValue[M][l][g0] = std::log(q * q * (1 - F) + F * q);
          t.homozygoteKnown[M][l][g0] = true;
        }
        cell = t.homozygoteValue[M][l][g0];
      } else {
        cell = t.logP[M][l][g0] + kLogTwo + t.logP[M][l][g1] + t.logOneMinusF[M];
      }
    } else {
      cell = locusLogLikelihood(i, l, s.individualsNew, s.pmat, s.Fvalue);
    }
    s.logLXCacheNew[i][l] = cell;
    changes.add(cell, s.logLXCache[i][l]);
  }
}

// The counts of ancestries are kept up to date rather than rebuilt, the
// ancestry likelihood is formed from them and the tabulated logarithms, and
// only the L cells of the individual are rescored.
void scoreTabulated(ChainContext& c, int i) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  const int L = data.nLoci;
  Individual& current = data.individuals[i];
  Individual& proposal = s.individualsNew[i];

  CellChanges changes;
  formProposedRow(c, i, changes);
  const double h = ancestryCountRatio(i, t.counts, data.individuals, s.individualsNew);
  std::int32_t& countBefore = t.counts[current.sampledPop][current.sourcePop][current.migrantTime];
  std::int32_t& countAfter = t.counts[proposal.sampledPop][proposal.sourcePop][proposal.migrantTime];
  --countBefore;
  ++countAfter;
  const double logLMtNew = tabulatedAncestryLogLikelihood(t, t.logRate, t.logStay, s.ancestryLogConst);
  s.logLMtNew = logLMtNew;

  // The straightforward d is h + (((LMtNew + Snew) - LMt) - Sold), or with
  // exact sums h + ((LMtNew - LMt) + X), X the exact change rounded.
  const double estimate = h + ((logLMtNew - s.logLMt) + changes.difference);
  const double spread =
      differenceSpread(t.sum, changes) +
      expressionRounding(std::fabs(h) + std::fabs(logLMtNew) + std::fabs(s.logLMt) + std::fabs(changes.difference) +
                         sumOperandsBound(t.sum) + 4 * changes.absDifference);
  ExactSums sums;
  auto exactD = [&] {
    if (t.sum.exact) {
      ExactSum delta;
      for (int l = 1; l <= L; ++l) {
        delta.addChange(s.logLXCacheNew[i][l], s.logLXCache[i][l]);
      }
      return c.beta * (h + ((logLMtNew - s.logLMt) + exactChange(s, delta)));
    }
    if (t.proposalCacheLags) {
      // The proposal copy brought up to date, and the proposed row formed into it again.
      syncProposalCache(s);
      CellChanges again;
      formProposedRow(c, i, again);
    }
    formExactSums(s, changes.unchanged, sums);
    return c.beta * (h + (logLMtNew + sums.newSum - s.logLMt - sums.oldSum));
  };
  bool exactUsed = false;
  bool accepted;
  if (t.sum.exact && changes.unchanged && cacheIsFinite(t.sum)) {
    // The exact change is 0, rounded +0.
    const double unchangedX = 0.0;
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::NotLess,
                                 c.beta * (h + ((logLMtNew - s.logLMt) + unchangedX)));
  } else if (!t.sum.exact && changes.unchanged && t.sum.settled) {
    // Both sums are logLX.
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::NotLess,
                                 c.beta * (h + (logLMtNew + s.logLX - s.logLMt - s.logLX)));
  } else if (c.beta == 1) {
    accepted = metropolisAccepts(c.uniforms, t.sum, AcceptanceTest::NotLess, estimate, spread, exactD, exactUsed);
  } else {
    // Heated: d = fl(beta fl(h + X)), X = ((LMtNew + Snew) - LMt) - Sold, which
    // the spread of the untempered estimate covers around the estimate without h.
    accepted = temperedMetropolisAccepts(
        c.uniforms, t.sum, AcceptanceTest::NotLess, (logLMtNew - s.logLMt) + changes.difference, spread,
        [beta = c.beta, h](double x) { return beta * (h + x); }, exactD, exactUsed);
  }
  if (exactUsed) restartAfterExactTest(s, accepted, sums);
  if (accepted) {
    if ((!exactUsed || t.sum.exact) && !changes.unchanged) acceptUnsettledChange(s, changes);
    s.logLMt = logLMtNew;
    writeCacheRow(s, i);
    moveAncestryInLists(t, current, i, current.sourcePop, current.migrantTime, proposal.sourcePop,
                        proposal.migrantTime);
    current.sourcePop = proposal.sourcePop;
    current.migrantTime = proposal.migrantTime;
  } else {
    ++countBefore;
    --countAfter;
    for (int l = 1; l <= L; ++l) s.logLXCacheNew[i][l] = s.logLXCache[i][l];
    proposal.sourcePop = current.sourcePop;
    proposal.migrantTime = current.migrantTime;
  }
}

}  // namespace

void ancestryMove(ChainContext& c) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int N = data.nIndividuals, P = data.nPops;

  const int i = selectIndex(c.uniforms.draw(), N) + 1;
  const Individual& current = data.individuals[i];
  Individual& proposal = s.individualsNew[i];
  const int S = current.sampledPop, M = current.sourcePop, t = current.migrantTime;

  if (S == M) {
    proposal.migrantTime = c.uniforms.draw() > 0.5 ? 2 : 1;
    int source = selectIndexStrict(c.uniforms.draw(), P - 1) + 1;
    if (source >= S) ++source;
    proposal.sourcePop = source;
  } else if (c.uniforms.draw() <= 1.0 / (2 * (P - 1))) {
    proposal.migrantTime = 0;
    proposal.sourcePop = S;
  } else {
    // Every other migrant state (source, time) is equally likely.
    int source, time;
    do {
      do source = selectIndex(c.uniforms.draw(), P) + 1;
      while (source == S);
      time = c.uniforms.draw() > 0.5 ? 2 : 1;
      proposal.migrantTime = time;
    } while (source == M && time == t);
    proposal.sourcePop = source;
  }

  if (usesTables(c))
    scoreTabulated(c, i);
  else
    scoreStraightforward(c, i);
}

}  // namespace migrastat
