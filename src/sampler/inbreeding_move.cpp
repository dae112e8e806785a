#include <cmath>

#include "model/genotype_likelihood.h"
#include "numeric/draw_selection.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

bool usesInbreedingOf(const Individual& r, int x) { return r.sourcePop == x && (r.migrantTime == 0 || r.migrantTime == 1); }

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

}  // namespace migrastat
