#include <cmath>

#include "model/ancestry_likelihood.h"
#include "model/genotype_likelihood.h"
#include "numeric/draw_selection.h"
#include "sampler/moves.h"

namespace migrastat {

void ancestryMove(ChainContext& c) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int N = data.nIndividuals, P = data.nPops, L = data.nLoci;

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

  AncestryCounts& ancestryCounts = s.ancestryCounts;
  for (int a = 1; a <= P; ++a)
    for (int b = 1; b <= P; ++b)
      for (int k = 0; k < 3; ++k) ancestryCounts[a][b][k] = 0;
  for (int j = 1; j <= N; ++j) {
    const Individual& r = data.individuals[j];
    ++ancestryCounts[r.sampledPop][r.sourcePop][r.migrantTime];
  }

  for (int l = 1; l <= L; ++l) s.logLXCacheNew[i][l] = locusLogLikelihood(i, l, s.individualsNew, s.pmat, s.Fvalue);
  s.logLXNew = sumLocusLogL(N, L, s.logLXCacheNew);
  s.logLMtNew = ancestryLogLikelihood(N, P, s.individualsNew, s.migmat, s.ancestryLogConst);
  const double h = ancestryCountRatio(i, ancestryCounts, data.individuals, s.individualsNew);

  const double d = h + (s.logLMtNew + s.logLXNew - s.logLMt - s.logLX);
  // Not-less here, strict in the allele and inbreeding moves: the published chains need both as they stand.
  const bool accepted = d >= 0 || std::exp(d) > c.uniforms.draw();
  if (accepted) {
    s.logLX = s.logLXNew;
    s.logLMt = s.logLMtNew;
    for (int l = 1; l <= L; ++l) s.logLXCache[i][l] = s.logLXCacheNew[i][l];
    data.individuals[i].sourcePop = proposal.sourcePop;
    data.individuals[i].migrantTime = proposal.migrantTime;
  } else {
    for (int l = 1; l <= L; ++l) s.logLXCacheNew[i][l] = s.logLXCache[i][l];
    proposal.sourcePop = current.sourcePop;
    proposal.migrantTime = current.migrantTime;
  }
}

}  // namespace migrastat
