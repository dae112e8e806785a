/*
 * Draws a random starting point for the chain, scores it, and fills the cache and tables that the
 * moves work from. Every draw comes from one uniform stream, so changing the order or number of
 * draws changes all values after it. initialiseChain must run before finishInitialisation, which
 * reuses the state and the ancestry constant it leaves in the chain. Each current value is also
 * copied to its proposal counterpart.
 */
#include "model/chain_initialisation.h"

#include "model/ancestry_likelihood.h"
#include "model/genotype_likelihood.h"
#include "model/likelihood_tables.h"
#include "numeric/log_gamma.h"
#include "numeric/draw_selection.h"

namespace migrastat {
namespace {

void imputeMissingGenotypes(GenotypeData& data, ChainState& chain, UniformSource& uniforms, TextSink& report) {
  for (int i = 1; i <= data.nIndividuals; ++i)
    for (int l = 1; l <= data.nLoci; ++l) {
      if (data.missingGenotype[i][l] == 1)
        for (int slot = 0; slot < 2; ++slot) {
          const int x = selectIndex(uniforms.draw(), data.nAlleles[l]);
          data.individuals[i].genotype[l][slot] = x;
          report << "Initial setting for ind " << i << " at locus " << l << ".  Allele " << slot << " is " << x << '\n';
          report.flush();
        }
      // Outside the missing test, so that observed genotypes reach the proposal table too.
      chain.individualsNew[i].genotype[l][0] = data.individuals[i].genotype[l][0];
      chain.individualsNew[i].genotype[l][1] = data.individuals[i].genotype[l][1];
    }
}

// Each column j ends up summing to 1. For draws between 0 and 1 the diagonal lies in 0.7 to 0.8,
// so the rates into j total 0.2 to 0.3, and the stay probability 1 - 3 * sum in
// ancestryLogLikelihood lies between 0.1 and 0.4, where its logarithm exists.
void drawMigrationMatrix(int P, ChainState& chain, UniformSource& uniforms) {
  auto& m = chain.migmat;
  for (int k = 1; k <= P; ++k) m[k][k] = 0.7 + 0.1 * uniforms.draw();
  if (P == 2) {
    m[2][1] = 1 - m[1][1];
    m[1][2] = 1 - m[2][2];
  } else {
    for (int j = 1; j <= P; ++j) {
      const int a = j == 1 ? 2 : 1;  // the reference row takes the remainder
      // Draws shares of the incoming migrants that sum to 1, and redraws the whole column when the
      // remainder falls outside 0 to 2 / (P - 1). With P = 4 the limit is 2/3: shares 0.5 and 0.4
      // leave 0.1, which is kept, while 0.6 and 0.5 leave -0.1 and are redrawn.
      do {
        m[a][j] = 1;
        for (int i = 1; i <= P; ++i) {
          if (i == j || i == a) continue;
          m[i][j] = 2 * uniforms.draw() / (P - 1);
          if ((1 - m[j][j]) * m[i][j] >= lowerBound) m[a][j] -= m[i][j];
        }
      } while (!((1 - m[j][j]) * m[a][j] >= lowerBound && m[a][j] <= 2.0 / (P - 1)));
    }
    // Turns the shares into rates. This waits until the columns are accepted, because the test
    // above works on unscaled shares.
    for (int j = 1; j <= P; ++j)
      for (int i = 1; i <= P; ++i)
        if (i != j) m[i][j] = (1 - m[j][j]) * m[i][j];
  }
  for (int i = 1; i <= P; ++i)
    for (int j = 1; j <= P; ++j) chain.migmatNew[i][j] = m[i][j];
}

void drawAncestries(GenotypeData& data, ChainState& chain, UniformSource& uniforms) {
  const int P = data.nPops;
  const double stayLimit = 1 - 3 * initialMigrationRate;
  for (int i = 1; i <= data.nIndividuals; ++i) {
    Individual& r = data.individuals[i];
    const int S = r.sampledPop;
    const double u = uniforms.draw();
    if (u <= stayLimit) {
      r.sourcePop = S;
      r.migrantTime = 0;
    } else {
      int c = 0;
      for (int k = 1; k <= P; ++k) {
        if (k == S) continue;
        // The last population whose threshold lies below u wins. With P = 4 and S = 2, populations
        // 1, 3 and 4 have thresholds 0.7, 0.8 and 0.9, so u = 0.85 picks 3.
        if ((1 - 3 * initialMigrationRate) + c * 3 * initialMigrationRate / (P - 1) < u) r.sourcePop = k;
        ++c;
      }
      // A second number is drawn only for individuals with another source. Migrants and offspring
      // come out 1 to 2, the ratio of their rates m and 2m in the ancestry likelihood.
      if (r.sourcePop != S) r.migrantTime = uniforms.draw() <= 0.3333333333333333 ? 1 : 2;
    }
    Individual& n = chain.individualsNew[i];
    n.sampledPop = r.sampledPop;
    n.sourcePop = r.sourcePop;
    n.migrantTime = r.migrantTime;
  }
}

void drawAlleleFrequencies(const GenotypeData& data, ChainState& chain, UniformSource& uniforms) {
  for (int k = 1; k <= data.nPops; ++k)
    for (int l = 1; l <= data.nLoci; ++l) {
      const int K = data.nAlleles[l];
      double* p = chain.pmat[k][l];
      // Same scheme as the migration shares: the last allele takes the remainder and the locus is
      // redrawn if that is negative or above 2 / K. With K = 4, draws of 0.4, 0.3 and 0.2 leave
      // 0.1, which is kept.
      do {
        p[K - 1] = 1;
        for (int a = 0; a <= K - 2; ++a) {
          do p[a] = 2 * uniforms.draw() / K;
          while (p[a] < lowerBound);
          p[K - 1] -= p[a];
        }
      } while (!(p[K - 1] >= lowerBound && p[K - 1] <= 2.0 / K));
      for (int a = 0; a < K; ++a) chain.pmatNew[k][l][a] = p[a];
    }
}

}  // namespace

void sampleFrequencyStart(const GenotypeData& data, ChainState& chain) {
  for (int k = 1; k <= data.nPops; ++k)
    for (int l = 1; l <= data.nLoci; ++l) {
      const int K = data.nAlleles[l];
      double* p = chain.pmat[k][l];
      // The half copy keeps every frequency above zero, and gives 1 / K each where nothing was
      // observed. With K = 2 and copies 4 and 2 the result is 4.5/7 and 2.5/7.
      for (int a = 0; a < K; ++a) p[a] = 0.5;
      double total = 0.5 * K;
      for (int i = 1; i <= data.nIndividuals; ++i) {
        const Individual& r = data.individuals[i];
        if (r.sampledPop != k || data.missingGenotype[i][l] == 1) continue;
        p[r.genotype[l][0]] += 1;
        p[r.genotype[l][1]] += 1;
        total += 2;
      }
      for (int a = 0; a < K; ++a) chain.pmatNew[k][l][a] = p[a] /= total;
    }
}

InitialScores initialiseChain(GenotypeData& data, ChainState& chain, UniformSource& uniforms, TextSink& report,
                              bool sampleStart) {
  const int N = data.nIndividuals, P = data.nPops, L = data.nLoci;
  imputeMissingGenotypes(data, chain, uniforms, report);
  for (int k = 1; k <= P; ++k) {
    chain.Fvalue[k] = uniforms.draw() * initialFMax;
    chain.FvalueNew[k] = chain.Fvalue[k];
  }
  drawMigrationMatrix(P, chain, uniforms);
  drawAncestries(data, chain, uniforms);
  drawAlleleFrequencies(data, chain, uniforms);
  if (sampleStart) sampleFrequencyStart(data, chain);

  for (int k = 1; k <= P; ++k) chain.sampledCount[k] = 0;
  for (int i = 1; i <= N; ++i) ++chain.sampledCount[data.individuals[i].sampledPop];
  // The sum of ln n! over the sample sizes, which depends on where individuals were sampled and
  // not on their ancestry: samples of 3 and 2 give ln 6 + ln 2.
  chain.ancestryLogConst = 0;
  for (int k = 1; k <= P; ++k) chain.ancestryLogConst += logGamma(static_cast<float>(chain.sampledCount[k] + 1));

  InitialScores scores;
  scores.logLMt = ancestryLogLikelihood(N, P, data.individuals, chain.migmat, chain.ancestryLogConst);
  // Reads the alleles of every cell, missing ones included, so the imputation has to come first.
  scores.logLX = genotypeLogLikelihood(N, P, L, data.individuals, chain.pmat, chain.Fvalue, chain.exactGenotypeSum);
  return scores;
}

void finishInitialisation(const GenotypeData& data, ChainState& chain) {
  const int N = data.nIndividuals, P = data.nPops, L = data.nLoci;
  chain.logLMt = ancestryLogLikelihood(N, P, data.individuals, chain.migmat, chain.ancestryLogConst);
  chain.lastTraceLogLMt = chain.logLMt;
  for (int i = 1; i <= N; ++i)
    for (int l = 1; l <= L; ++l) {
      chain.logLXCache[i][l] = locusLogLikelihood(i, l, data.individuals, chain.pmat, chain.Fvalue);
      chain.logLXCacheNew[i][l] = chain.logLXCache[i][l];
    }
  // Needs the whole cache filled. buildLikelihoodTables sets logLX again from the same cells, but
  // returns early if an ancestry is out of range, and then this total stands.
  chain.logLX = cacheTotal(N, L, chain.logLXCache, chain.exactGenotypeSum);
  chain.lastTraceLogLX = chain.logLX;
  // Comes last because it copies the cache by locus and takes logarithms of the current rates,
  // frequencies and inbreeding values.
  buildLikelihoodTables(data, chain);
}

void writeTraceHeader(TextSink& report) {
  report << "Iteration" << '\t' << "L(M,t|m)" << '\t' << "L(X|S;M,t,F,p)" << '\t' << "Total log likelihood" << '\n';
}

}  // namespace migrastat
