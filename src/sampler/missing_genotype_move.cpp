#include <cmath>

#include "model/genotype_likelihood.h"
#include "numeric/draw_selection.h"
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

}  // namespace

void missingGenotypeMove(ChainContext& c) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int pick = selectIndex(c.uniforms.draw(), data.nMissingGenotypes) + 1;
  int i = 0, l = 0;
  if (!findMissingEntry(data, pick, i, l)) return;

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
    if (!currentHomozygous && proposedHomozygous) h = static_cast<float>(std::log(2.0));
  } else if (!currentHomozygous && !proposedHomozygous) {
    h = static_cast<float>(std::log(2.0));  // the first published table
  }

  s.logLXNew = sumLocusLogL(data.nIndividuals, data.nLoci, s.logLXCacheNew);
  const double d = s.logLXNew - s.logLX + static_cast<double>(h);
  // Not-less here, strict in the allele and inbreeding moves: the published chains need both as they stand.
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

}  // namespace migrastat
