#include <cmath>

#include "model/genotype_likelihood.h"
#include "numeric/constants.h"
#include "numeric/draw_selection.h"
#include "sampler/metropolis_test.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

// The missing entry of the given rank (1-based): individuals ascending, and
// within an individual its missing loci ascending.
bool findMissingEntry(const GenotypeData& data, int pick, int& ind, int& locus) {
  int rank = 0;
  for (int i = 1; i <= data.nIndividuals; ++i) {
    if (data.hasMissing[i] != 1) continue;
    for (int l = 1; l <= data.nLoci; ++l)
      if (data.missingGenotype[i][l] == 1 && ++rank == pick) {
        ind = i;
        locus = l;
        return true;
      }
  }
  return false;
}

void scoreStraightforward(ChainContext& c, int i, int l, float h) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  int* proposed = s.individualsNew[i].genotype[l];
  const int N = data.nIndividuals, L = data.nLoci;
  s.logLXNew = cacheTotal(N, L, s.logLXCacheNew, s.exactGenotypeSum);
  const double change =
      s.exactGenotypeSum ? exactCacheChange(N, L, s.logLXCacheNew, s.logLXCache) : s.logLXNew - s.logLX;
  const double d = c.beta * change + static_cast<double>(h);
  // Not-less (d >= 0 || exp(d) > draw) here and in the ancestry move, strict in the allele and
  // inbreeding moves, d >= 0 || draw <= exp(d) in the migration-rate move: the published chains need
  // each as it stands. Pinned by MissingGenotypeMove.UnchangedPairIsAcceptedWithoutADraw and
  // MissingGenotypeMove.HeterozygoteForHomozygoteOfEqualLikelihoodPassesAtHalfInSinglePrecision.
  const bool accepted = d >= 0 || std::exp(d) > c.uniforms.draw();
  int* kept = data.individuals[i].genotype[l];
  if (accepted) {
    s.logLX = s.logLXNew;
    s.logLXCache[i][l] = s.logLXCacheNew[i][l];
    kept[0] = proposed[0];
    kept[1] = proposed[1];
  } else {
    s.logLXCacheNew[i][l] = s.logLXCache[i][l];
    proposed[0] = kept[0];
    proposed[1] = kept[1];
  }
}

// One cell changes: the difference is formed from it alone.
void scoreTabulated(ChainContext& c, int i, int l, float h) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  LikelihoodTables& t = s.tables;
  int* proposed = s.individualsNew[i].genotype[l];
  CellChanges changes;
  changes.add(s.logLXCacheNew[i][l], s.logLXCache[i][l]);
  const double ratio = static_cast<double>(h);
  const double estimate = changes.difference + ratio;
  const double spread =
      differenceSpread(t.sum, changes) + expressionRounding(std::fabs(ratio) + std::fabs(changes.difference) +
                                                            sumOperandsBound(t.sum) + 4 * changes.absDifference);
  ExactSums sums;
  auto exactD = [&] {
    if (t.sum.exact) {
      ExactSum delta;
      delta.addChange(s.logLXCacheNew[i][l], s.logLXCache[i][l]);
      return c.beta * exactChange(s, delta) + ratio;
    }
    // The proposal copy brought up to date, with the proposed cell kept.
    const double cell = s.logLXCacheNew[i][l];
    syncProposalCache(s);
    s.logLXCacheNew[i][l] = cell;
    formExactSums(s, changes.unchanged, sums);
    return c.beta * (sums.newSum - sums.oldSum) + ratio;
  };
  bool exactUsed = false;
  bool accepted;
  if (changes.unchanged && cacheIsFinite(t.sum))
    accepted = metropolisOnExact(c.uniforms, t.sum, AcceptanceTest::NotLess, 0.0 + ratio);  // fl(S - S) = +0
  else if (c.beta == 1)
    accepted = metropolisAccepts(c.uniforms, t.sum, AcceptanceTest::NotLess, estimate, spread, exactD, exactUsed);
  else  // heated: d = fl(fl(beta X) + ratio), X = fl(Snew - Sold) within spread of the cells' difference
    accepted = temperedMetropolisAccepts(
        c.uniforms, t.sum, AcceptanceTest::NotLess, changes.difference, spread,
        [beta = c.beta, ratio](double x) { return beta * x + ratio; }, exactD, exactUsed);
  if (exactUsed) restartAfterExactTest(s, accepted, sums);
  int* kept = data.individuals[i].genotype[l];
  if (accepted) {
    if ((!exactUsed || t.sum.exact) && !changes.unchanged) acceptUnsettledChange(s, changes);
    writeCacheCell(s, i, l, s.logLXCacheNew[i][l]);
    if (const int x = ownCellsPopulation(data.individuals[i])) {
      countOwnGenotype(t, x, l, kept[0], kept[1], -1);
      countOwnGenotype(t, x, l, proposed[0], proposed[1], 1);
    }
    copyGenotype(t, i, l, proposed[0], proposed[1]);
    kept[0] = proposed[0];
    kept[1] = proposed[1];
  } else {
    s.logLXCacheNew[i][l] = s.logLXCache[i][l];
    proposed[0] = kept[0];
    proposed[1] = kept[1];
  }
}

}  // namespace

void missingGenotypeMove(ChainContext& c) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int pick = selectIndex(c.uniforms.draw(), data.nMissingGenotypes) + 1;
  const bool tabulated = usesTables(c);
  int i = 0, l = 0;
  if (tabulated) {
    // The same entry from the table of ranks.
    if (pick > s.tables.nMissingEntries) return;
    i = s.tables.missingEntries[pick - 1][0];
    l = s.tables.missingEntries[pick - 1][1];
  } else if (!findMissingEntry(data, pick, i, l)) {
    return;
  }

  const int K = data.nAlleles[l];
  int* proposed = s.individualsNew[i].genotype[l];
  proposed[0] = selectIndex(c.uniforms.draw(), K);
  proposed[1] = selectIndex(c.uniforms.draw(), K);
  s.logLXCacheNew[i][l] = locusLogLikelihood(i, l, s.individualsNew, s.pmat, s.Fvalue);

  // Proposals draw ordered pairs, so an unordered heterozygote is proposed
  // twice as often as a homozygote, while the likelihood is that of the
  // unordered genotype: the proposal ratio, held in single precision.
  const int* current = data.individuals[i].genotype[l];
  const bool currentHomozygous = current[0] == current[1];
  const bool proposedHomozygous = proposed[0] == proposed[1];
  float h = 0.0f;
  if (currentHomozygous && !proposedHomozygous) h = static_cast<float>(std::log(0.5));
  if (c.rules == MoveRules::Corrected) {
    if (!currentHomozygous && proposedHomozygous) h = static_cast<float>(kLogTwo);
  } else if (!currentHomozygous && !proposedHomozygous) {
    h = static_cast<float>(kLogTwo);  // the first published table
  }

  if (tabulated)
    scoreTabulated(c, i, l, h);
  else
    scoreStraightforward(c, i, l, h);
}

}  // namespace migrastat
