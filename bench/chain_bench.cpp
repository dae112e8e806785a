// Speed of the Markov chain: one benchmark iteration is one iteration of the
// chain (the five moves in order), on data generated here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "model/chain_initialisation.h"
#include "numeric/uniform_source.h"
#include "report/report.h"
#include "run/run_state.h"
#include "sampler/iteration_loop.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

struct Shape {
  int nIndividuals, nPops, nLoci, nAlleles;
  double missingShare;
};

// Populations with their own allele frequencies (a few common alleles, many
// rare ones), individuals drawn from their population, some genotypes missing.
void generate(GenotypeData& data, const Shape& shape, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  data.nIndividuals = shape.nIndividuals;
  data.nPops = shape.nPops;
  data.nLoci = shape.nLoci;
  std::vector<std::vector<std::vector<double>>> cumulative(shape.nPops + 1);
  for (int l = 1; l <= shape.nLoci; ++l) data.nAlleles[l] = shape.nAlleles;
  for (int k = 1; k <= shape.nPops; ++k) {
    cumulative[k].resize(shape.nLoci + 1);
    for (int l = 1; l <= shape.nLoci; ++l) {
      std::vector<double> weights(shape.nAlleles);
      double total = 0;
      for (double& w : weights) total += w = 0.05 + unit(gen) * unit(gen) * unit(gen);
      double running = 0;
      for (double w : weights) cumulative[k][l].push_back(running += w / total);
    }
  }
  auto allele = [&](int k, int l) {
    const double u = unit(gen);
    const auto& c = cumulative[k][l];
    int a = 0;
    while (a + 1 < shape.nAlleles && c[a] < u) ++a;
    return a;
  };
  for (int i = 1; i <= shape.nIndividuals; ++i) {
    Individual& r = data.individuals[i];
    r.sampledPop = 1 + (i - 1) % shape.nPops;
    for (int l = 1; l <= shape.nLoci; ++l) {
      r.genotype[l][0] = allele(r.sampledPop, l);
      r.genotype[l][1] = allele(r.sampledPop, l);
      if (unit(gen) < shape.missingShare) {
        data.missingGenotype[i][l] = 1;
        data.hasMissing[i] = 1;
        ++data.nMissingGenotypes;
        r.genotype[l][0] = r.genotype[l][1] = 0;
      }
    }
  }
}

// Progress that goes nowhere.
class DiscardedProgress final : public LoopProgress {
 public:
  void stepProgressBy(int) override {}
  void appendLogLine(const std::string&) override {}
  void processPendingMessages() override {}
};

void runChain(benchmark::State& state, const Shape& shape) {
  auto run = RunState::create();
  generate(run->data, shape, 2024);
  UniformRng rng;
  rng.idum = -10;
  GeneratorUniforms uniforms(rng);
  Report closed;
  initialiseChain(run->data, run->chain, uniforms, closed);
  finishInitialisation(run->data, run->chain);
  ChainContext c{run->data, run->chain, uniforms, startingWindows(0.15, 0.15, 0.15), run->changes};
  const bool hasMissing = run->data.nMissingGenotypes >= 1;
  for (auto _ : state) {
    alleleFrequencyMove(c);
    inbreedingMove(c);
    if (hasMissing) missingGenotypeMove(c);
    ancestryMove(c);
    migrationRateMove(c);
    c.windows.migWindow = c.windows.deltam;
    benchmark::DoNotOptimize(run->chain.logLX);
  }
  state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A whole loop with sampling every 100 iterations after a burn-in of half,
// through a host that discards everything.
void runLoop(benchmark::State& state, const Shape& shape) {
  auto run = RunState::create();
  generate(run->data, shape, 2024);
  const IterationSchedule schedule{2000, 100, 999};
  UniformRng rng;
  rng.idum = -10;
  GeneratorUniforms uniforms(rng);
  Report closed;
  initialiseChain(run->data, run->chain, uniforms, closed);
  finishInitialisation(run->data, run->chain);
  resetTallies(run->tallies);
  TallyRecorder samples(run->tallies, closed);
  DiscardedProgress progress;
  for (auto _ : state) {
    ChainContext c{run->data, run->chain, uniforms, startingWindows(0.15, 0.15, 0.15), run->changes};
    runIterations(c, schedule, nullptr, samples, progress);
  }
  state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * schedule.iterations,
                                                      benchmark::Counter::kIsRate);
}

const Shape kTypical{2000, 10, 20, 15, 0.02};
const Shape kFullCapacity{5999, 19, 34, 40, 0.02};

BENCHMARK_CAPTURE(runChain, typical_2000x10x20x15, kTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runChain, full_capacity_5999x19x34x40, kFullCapacity)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runLoop, typical_2000x10x20x15, kTypical)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(runLoop, full_capacity_5999x19x34x40, kFullCapacity)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace migrastat
