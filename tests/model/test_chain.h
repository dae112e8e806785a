#pragma once
// Helpers shared by the model and sampler tests: a scripted uniform source,
// a small hand-built chain, synthetic data sets and the consistency check
// that every move must leave behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/genotype_data.h"
#include "model/ancestry_likelihood.h"
#include "model/chain_initialisation.h"
#include "model/chain_state.h"
#include "model/genotype_likelihood.h"
#include "numeric/log_gamma.h"
#include "numeric/uniform_source.h"
#include "report/report.h"
#include "sampler/moves.h"
#include "support/scratch_dir.h"

namespace migrastat::test {

// Hands out the given values in order and counts them. Running out fails the
// test and throws, so that a redraw loop that should have ended cannot hang.
class ScriptedUniforms final : public UniformSource {
 public:
  ScriptedUniforms() = default;
  explicit ScriptedUniforms(std::vector<double> values) : values_(std::move(values)) {}

  void script(std::vector<double> values) {
    values_ = std::move(values);
    next_ = 0;
  }
  double draw() override {
    if (next_ >= values_.size()) {
      ADD_FAILURE() << "the script of " << values_.size() << " uniforms ran out";
      throw std::runtime_error("uniform script exhausted");
    }
    return values_[next_++];
  }
  std::size_t taken() const { return next_; }
  std::size_t left() const { return values_.size() - next_; }

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

// Counts the draws of another source.
class CountingUniforms final : public UniformSource {
 public:
  explicit CountingUniforms(UniformSource& inner) : inner_(inner) {}
  double draw() override {
    ++count;
    return inner_.draw();
  }
  long count = 0;

 private:
  UniformSource& inner_;
};

// The scores of the current state, computed as the initialisation does.
inline void scoreCurrentState(const GenotypeData& data, ChainState& chain) {
  for (int k = 1; k <= data.nPops; ++k) chain.sampledCount[k] = 0;
  for (int i = 1; i <= data.nIndividuals; ++i) ++chain.sampledCount[data.individuals[i].sampledPop];
  chain.ancestryLogConst = 0;
  for (int k = 1; k <= data.nPops; ++k)
    chain.ancestryLogConst += logGamma(static_cast<float>(chain.sampledCount[k] + 1));
  finishInitialisation(data, chain);
}

// Makes every proposal copy equal to its current table.
inline void copyCurrentToProposals(const GenotypeData& data, ChainState& chain) {
  for (int k = 1; k <= data.nPops; ++k) {
    chain.FvalueNew[k] = chain.Fvalue[k];
    for (int j = 1; j <= data.nPops; ++j) chain.migmatNew[k][j] = chain.migmat[k][j];
    for (int l = 1; l <= data.nLoci; ++l)
      for (int a = 0; a < kAlleleSlots; ++a) chain.pmatNew[k][l][a] = chain.pmat[k][l][a];
  }
  for (int i = 1; i <= data.nIndividuals; ++i) chain.individualsNew.assign(i, data.individuals[i], data.nLoci);
}

// A chain built by hand: individuals, frequencies, inbreeding values and
// migration rates are set directly, then ready() scores the state and copies
// it into the proposal tables.
struct HandChain {
  std::unique_ptr<GenotypeData> data = std::make_unique<GenotypeData>();
  std::unique_ptr<ChainState> chain = std::make_unique<ChainState>();
  ProposalWindows windows = startingWindows(0.15, 0.15, 0.15);
  ChangeCounters changes;
  ScriptedUniforms uniforms;
  MoveRules rules = MoveRules::Corrected;
  // The tests of single moves read the straightforward engine's working
  // values (logLXNew, logLMtNew, ancestryCounts); the tabulated engine is
  // checked against it on whole chains.
  ChainEngine engine = ChainEngine::Straightforward;
  double beta = 1;  // the inverse temperature of the moves

  HandChain(int nPops, std::vector<int> allelesPerLocus) {
    data->nPops = nPops;
    data->nLoci = static_cast<int>(allelesPerLocus.size());
    for (int l = 1; l <= data->nLoci; ++l) data->nAlleles[l] = allelesPerLocus[l - 1];
    // Even frequencies, no inbreeding and a column of 0.8 on the diagonal.
    for (int k = 1; k <= nPops; ++k) {
      for (int l = 1; l <= data->nLoci; ++l)
        for (int a = 0; a < data->nAlleles[l]; ++a) chain->pmat[k][l][a] = 1.0 / data->nAlleles[l];
      for (int j = 1; j <= nPops; ++j) chain->migmat[j][k] = j == k ? 0.8 : 0.2 / (nPops - 1);
    }
  }

  // Adds an individual with the same genotype (a, b) at every locus.
  int add(int sampled, int source, int time, int a = 0, int b = 0) {
    const int i = ++data->nIndividuals;
    Individual& r = data->individuals[i];
    r.sampledPop = sampled;
    r.sourcePop = source;
    r.migrantTime = time;
    for (int l = 1; l <= data->nLoci; ++l) {
      r.genotype[l][0] = a < data->nAlleles[l] ? a : 0;
      r.genotype[l][1] = b < data->nAlleles[l] ? b : 0;
    }
    return i;
  }
  int addNonMigrant(int pop, int a = 0, int b = 0) { return add(pop, pop, 0, a, b); }

  void markMissing(int i, int l) {
    data->missingGenotype[i][l] = 1;
    data->hasMissing[i] = 1;
    ++data->nMissingGenotypes;
  }

  void ready() {
    windows.migWindow = windows.deltam;
    copyCurrentToProposals(*data, *chain);
    scoreCurrentState(*data, *chain);
  }

  ChainContext context() { return context(uniforms); }
  ChainContext context(UniformSource& source) {
    return ChainContext{*data, *chain, source, windows, changes, rules, engine, beta};
  }

  // Runs one move on the given script; the script must be used up exactly.
  template <class Move>
  void run(Move move, std::vector<double> script) {
    uniforms.script(std::move(script));
    ChainContext c = context();
    move(c);
    windows = c.windows;
    EXPECT_EQ(uniforms.left(), 0u) << "draws left unused";
  }
};

// The own-population genotype counts of the tables, and the list of the
// homozygous slots, against a recount from the individuals (after moves of
// the tabulated engine: the straightforward one leaves the tables alone).
inline ::testing::AssertionResult ownGenotypeCountsAreConsistent(const GenotypeData& data, const LikelihoodTables& t) {
  const int P = data.nPops, L = data.nLoci;
  std::vector<int> homozygous((P + 1) * kLocusRows * kAlleleSlots, 0), heterozygous(P + 1, 0);
  for (int i = 1; i <= data.nIndividuals; ++i) {
    const Individual& r = data.individuals[i];
    if (const int x = ownCellsPopulation(r))
      for (int l = 1; l <= L; ++l) {
        if (r.genotype[l][0] == r.genotype[l][1])
          ++homozygous[(x * kLocusRows + l) * kAlleleSlots + r.genotype[l][0]];
        else
          ++heterozygous[x];
      }
  }
  for (int x = 1; x <= P; ++x) {
    if (t.heterozygousCells[x] != heterozygous[x])
      return ::testing::AssertionFailure() << "heterozygous cells of population " << x;
    int listed = 0;
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < data.nAlleles[l]; ++a) {
        const int n = homozygous[(x * kLocusRows + l) * kAlleleSlots + a];
        if (t.homozygousCells[x][l][a] != n)
          return ::testing::AssertionFailure() << "homozygous cells at " << x << "," << l << "," << a;
        if (n == 0) continue;
        ++listed;
        const int slot = l * kAlleleSlots + a;
        const int place = t.homozygousSlotPlace[x][slot];
        if (place < 0 || place >= t.homozygousSlotCount[x] || t.homozygousSlots[x][place] != slot)
          return ::testing::AssertionFailure() << "slot " << x << "," << l << "," << a << " not listed";
      }
    if (t.homozygousSlotCount[x] != listed)
      return ::testing::AssertionFailure()
             << "population " << x << " lists " << t.homozygousSlotCount[x] << " homozygous slots, not " << listed;
  }
  return ::testing::AssertionSuccess();
}

// Everything a move must leave behind: each proposal copy equal to its
// current table (the genotype cache's unless the tabulated engine says that
// it lags), every cache entry equal to a fresh evaluation, logLX the
// re-summed cache and logLMt a fresh ancestry likelihood (all exactly), and
// ancestries that keep migrants away from their own population.
inline ::testing::AssertionResult chainIsConsistent(const GenotypeData& data, const ChainState& chain) {
  const int N = data.nIndividuals, P = data.nPops, L = data.nLoci;
  for (int k = 1; k <= P; ++k) {
    if (chain.FvalueNew[k] != chain.Fvalue[k])
      return ::testing::AssertionFailure() << "FvalueNew differs at population " << k;
    for (int j = 1; j <= P; ++j)
      if (chain.migmatNew[k][j] != chain.migmat[k][j])
        return ::testing::AssertionFailure() << "migmatNew differs at " << k << "," << j;
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < data.nAlleles[l]; ++a)
        if (chain.pmatNew[k][l][a] != chain.pmat[k][l][a])
          return ::testing::AssertionFailure() << "pmatNew differs at " << k << "," << l << "," << a;
  }
  for (int i = 1; i <= N; ++i) {
    const Individual& r = data.individuals[i];
    const Individual& n = chain.individualsNew[i];
    if (n.sourcePop != r.sourcePop || n.migrantTime != r.migrantTime || n.sampledPop != r.sampledPop)
      return ::testing::AssertionFailure() << "ancestry of individualsNew differs at " << i;
    if ((r.migrantTime == 0) != (r.sourcePop == r.sampledPop) || r.migrantTime < 0 || r.migrantTime > 2)
      return ::testing::AssertionFailure() << "individual " << i << " has ancestry (" << r.sourcePop << ", "
                                           << r.migrantTime << ") sampled in " << r.sampledPop;
    for (int l = 1; l <= L; ++l) {
      if (n.genotype[l][0] != r.genotype[l][0] || n.genotype[l][1] != r.genotype[l][1])
        return ::testing::AssertionFailure() << "genotype of individualsNew differs at " << i << "," << l;
      if (!chain.tables.proposalCacheLags && chain.logLXCacheNew[i][l] != chain.logLXCache[i][l])
        return ::testing::AssertionFailure() << "logLXCacheNew differs at " << i << "," << l;
      const double fresh = locusLogLikelihood(i, l, data.individuals, chain.pmat, chain.Fvalue);
      if (!(chain.logLXCache[i][l] == fresh))
        return ::testing::AssertionFailure()
               << "stale cache at " << i << "," << l << ": " << chain.logLXCache[i][l] << " but now " << fresh;
    }
  }
  const double summed = cacheTotal(N, L, chain.logLXCache, chain.exactGenotypeSum);
  if (!(settledLogLX(chain) == summed))
    return ::testing::AssertionFailure() << "logLX " << settledLogLX(chain) << " but the cache sums to " << summed;
  const double ancestry = ancestryLogLikelihood(N, P, data.individuals, chain.migmat, chain.ancestryLogConst);
  if (!(chain.logLMt == ancestry))
    return ::testing::AssertionFailure() << "logLMt " << chain.logLMt << " but the ancestries give " << ancestry;
  return ::testing::AssertionSuccess();
}

// A synthetic data set: individuals spread over the populations in turn,
// random genotypes over each locus's alleles (every allele observed), and a
// share of missing genotypes; one individual may be missing everywhere.
struct SyntheticShape {
  int nIndividuals = 60;
  int nPops = 3;
  std::vector<int> allelesPerLocus = {4, 2, 1, 6, 3};
  double missingShare = 0.1;
  bool oneFullyMissing = true;
  std::uint32_t seed = 1;
};

inline void fillSynthetic(GenotypeData& data, const SyntheticShape& shape) {
  std::mt19937 gen(shape.seed);
  auto below = [&gen](int n) { return static_cast<int>(gen() % static_cast<std::uint32_t>(n)); };
  data.nIndividuals = shape.nIndividuals;
  data.nPops = shape.nPops;
  data.nLoci = static_cast<int>(shape.allelesPerLocus.size());
  for (int l = 1; l <= data.nLoci; ++l) data.nAlleles[l] = shape.allelesPerLocus[l - 1];
  for (int i = 1; i <= data.nIndividuals; ++i) {
    Individual& r = data.individuals[i];
    r.sampledPop = 1 + (i - 1) % data.nPops;
    r.sourcePop = 0;
    r.migrantTime = 0;
    for (int l = 1; l <= data.nLoci; ++l) {
      const int K = data.nAlleles[l];
      // The first individuals show every allele once.
      r.genotype[l][0] = i <= K ? i - 1 : below(K);
      r.genotype[l][1] = below(K);
      const bool missing = (shape.oneFullyMissing && i == data.nIndividuals) ||
                           (i > K && static_cast<double>(gen()) / 4294967296.0 < shape.missingShare);
      if (missing) {
        data.missingGenotype[i][l] = 1;
        data.hasMissing[i] = 1;
        ++data.nMissingGenotypes;
        r.genotype[l][0] = r.genotype[l][1] = 0;
      }
    }
  }
}

// A generator-backed source seeded like a run.
struct SeededUniforms {
  UniformRng rng;
  GeneratorUniforms uniforms{rng};
  explicit SeededUniforms(std::int32_t seed) { rng.idum = -seed; }
};

// A report written to a file in a private temporary folder, and read back.
struct TempReport {
  ScratchDir folder;
  std::filesystem::path path;
  Report report;

  explicit TempReport(const std::string& tag = "report") : path(folder.path(tag + ".txt")) {
    EXPECT_TRUE(report.open(path.string()));
  }
  ~TempReport() { report.close(); }
  std::string contents() {
    report.flush();
    return ScratchDir::readFile(report.isOpen() ? report.writingPath() : path.string());
  }
};

}  // namespace migrastat::test
