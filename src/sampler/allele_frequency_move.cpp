#include <cmath>

#include "model/genotype_likelihood.h"
#include "numeric/draw_selection.h"
#include "sampler/moves.h"
#include "sampler/rescaling.h"

namespace migrastat {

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

}  // namespace migrastat
