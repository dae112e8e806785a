// Speed of the Markov chain on simulated data sets at three sizes: the whole
// loop with the trace on and a sample every 100 iterations, once with the
// tabulated engine (what runs) and once with the straightforward one (the
// program as first written), side by side in one process. One benchmark
// iteration is 100 iterations of the chain, which carries on from where the
// previous one stopped. Counters: chain iterations per second, and for the
// tabulated engine the share of Metropolis tests that needed the sequential
// sums ("fallback"), the share decided on a coarse interval formed without
// logarithms ("coarse") and the settlements of logLX per chain iteration.
// The tabulated engine also runs as the hottest chain of --heated 4 (beta
// 1/1.3), to compare a heated chain's speed with the cold one's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/genotype_reader.h"
#include "model/chain_initialisation.h"
#include "numeric/uniform_source.h"
#include "report/report.h"
#include "run/run_state.h"
#include "sampler/iteration_loop.h"
#include "sampler/moves.h"
#include "simulate/simulation_model.h"
#include "simulate/simulator.h"

namespace migrastat {
namespace {

struct Size {
  const char* name;
  simulate::SimulationRequest request;
};

simulate::SimulationRequest request(int pops, std::vector<int> individuals, int loci, int alleles, double missing,
                                    std::uint64_t seed) {
  simulate::SimulationRequest r;
  r.nPops = pops;
  r.individuals = std::move(individuals);
  r.nLoci = loci;
  r.alleles = {alleles};
  r.migrationRate = 0.01;
  r.fst = 0.05;
  r.missingFraction = missing;
  r.seed = seed;
  return r;
}

// The sizes of the speed targets: full capacity (5999 x 19 x 34 x 40), 2000 x
// 10 x 20 x 15 with missing genotypes, and a small set of 200 x 3 x 10.
const Size& size(int k) {
  static const Size sizes[] = {
      {"full",
       request(19, {315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 315, 329}, 34,
               40, 0.01, 1)},
      {"mid", request(10, {200}, 20, 15, 0.02, 2)},
      {"small", request(3, {67, 67, 66}, 10, 8, 0.01, 3)},
  };
  return sizes[k];
}

// Progress that goes nowhere.
class DiscardedProgress final : public LoopProgress {
 public:
  void stepProgressBy(int) override {}
  void appendLogLine(const std::string&) override {}
  void processPendingMessages() override {}
};

struct Loaded {
  std::unique_ptr<RunState> run = RunState::create();
  UniformRng rng;
  GeneratorUniforms uniforms{rng};
  Report trace;
};

void load(Loaded& l, const Size& s) {
  const simulate::SimulatedData data = simulate::simulateData(simulate::buildSimulationModel(s.request));
  // The reader takes the text a run would read from the file.
  std::ostringstream text;
  simulate::writeGenotypeFile(text, data, {"benchmark data"});
  transferGenotypes(readGenotypeText(text.str()), l.run->data);
  l.rng.idum = -10;
  Report closed;
  initialiseChain(l.run->data, l.run->chain, l.uniforms, closed);
  finishInitialisation(l.run->data, l.run->chain);
  resetTallies(l.run->tallies);
  l.trace.open("/dev/null");
  writeTraceHeader(l.trace);
}

void chainLoop(benchmark::State& state, int sizeIndex, ChainEngine engine, double beta) {
  Loaded l;
  load(l, size(sizeIndex));
  // Sampled from the first iteration on, every 100, with every section's
  // tallies; the trace goes to /dev/null through the report's own writer.
  const IterationSchedule schedule{100, 100, -1};
  TallyRecorder samples(l.run->tallies, l.trace);
  DiscardedProgress progress;
  ChainContext c{l.run->data,    l.run->chain,         l.uniforms, startingWindows(0.15, 0.15, 0.15),
                 l.run->changes, MoveRules::Corrected, engine,     beta};
  for (auto _ : state) runIterations(c, schedule, &l.trace, samples, progress);
  const double iterations = static_cast<double>(state.iterations()) * schedule.iterations;
  state.counters["iterations/s"] = benchmark::Counter(iterations, benchmark::Counter::kIsRate);
  const GenotypeSumTracker& t = l.run->chain.tables.sum;
  if (engine == ChainEngine::Tabulated && t.decisions > 0) {
    state.counters["fallback"] = static_cast<double>(t.fallbacks) / static_cast<double>(t.decisions);
    state.counters["settlements/iteration"] = static_cast<double>(t.settlements) / iterations;
    state.counters["coarse"] = static_cast<double>(t.coarseDecisions) / static_cast<double>(t.decisions);
  }
}

void registerAll() {
  for (int k = 0; k < 3; ++k)
    for (ChainEngine engine : {ChainEngine::Tabulated, ChainEngine::Straightforward}) {
      const std::string name =
          std::string("loop/") + size(k).name + (engine == ChainEngine::Tabulated ? "/tabulated" : "/straightforward");
      benchmark::RegisterBenchmark(name.c_str(), chainLoop, k, engine, 1.0)
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(2.0);
      if (engine == ChainEngine::Tabulated)
        benchmark::RegisterBenchmark((name + "/heated").c_str(), chainLoop, k, engine, 1 / 1.3)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(2.0);
    }
}

const int registered = (registerAll(), 0);

}  // namespace
}  // namespace migrastat
