// The long run (not a test: scripts/test does not run it):
//
//   build/bin/migrastat_long_run [SAMPLES] [ITERATIONS]
//
// 1. The full-capacity data set (19 populations of 315 individuals, 34 loci
//    of up to 40 alleles) for SAMPLES sampling periods (default 1000) of 100
//    iterations: resident memory at the first sample and after it, which
//    must stay flat (nothing is allocated inside the iteration loop).
// 2. A small data set for ITERATIONS iterations (default 3,000,000), every
//    one sampled: every count must be exact - the number of samples, each
//    individual's assignment counts adding up to it, and the ring store of
//    the last 2000 likelihoods wrapped onto exactly the last samples.
// Exits 1 when a count is wrong or memory grew after the first sample.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/genotype_reader.h"
#include "model/chain_initialisation.h"
#include "numeric/uniform_source.h"
#include "report/posterior_tallies.h"
#include "run/run_state.h"
#include "sampler/iteration_loop.h"
#include "simulate/simulation_model.h"
#include "simulate/simulator.h"

namespace migrastat {
namespace {

// Resident set size in KiB, from /proc.
long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class NullSink final : public TextSink {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

class QuietProgress final : public LoopProgress {
 public:
  void stepProgressBy(int) override {}
  void appendLogLine(const std::string&) override {}
  void processPendingMessages() override {}
};

// The run's state for simulated data, read through the genotype reader as a
// run reads a file.
std::unique_ptr<RunState> simulatedRun(const simulate::SimulationRequest& request, UniformSource& uniforms,
                                       TextSink& sink) {
  const simulate::SimulatedData simulated = simulate::simulateData(simulate::buildSimulationModel(request));
  std::ostringstream file;
  simulate::writeGenotypeFile(file, simulated, {});
  GenotypeFileContents contents = readGenotypeText(file.str());
  if (capacityExcess(contents)) {
    std::fprintf(stderr, "the simulated data exceed a capacity\n");
    std::exit(2);
  }
  auto run = RunState::create();
  transferGenotypes(std::move(contents), run->data);
  resetTallies(run->tallies);
  initialiseChain(run->data, run->chain, uniforms, sink);
  finishInitialisation(run->data, run->chain);
  return run;
}

// Tallies each sample and, beside them, what a ring of the last 2000 should
// hold and the resident memory after each sample.
class CheckingRecorder final : public SampleRecorder {
 public:
  CheckingRecorder(PosteriorTallies& tallies, TextSink& sink, std::size_t expectedSamples, bool watchMemory)
      : tallies_(tallies), sink_(sink) {
    lastLogLX_.assign(storeCapacity, 0);
    if (watchMemory) resident_.reserve(expectedSamples);
    watchMemory_ = watchMemory;
  }
  void recordSample(const GenotypeData& data, const ChainState& chain) override {
    migrastat::recordSample(tallies_, data, chain, sink_);
    lastLogLX_[samples_ % storeCapacity] = chain.logLX;
    ++samples_;
    if (watchMemory_) resident_.push_back(residentKiB());
  }
  std::size_t samples() const { return samples_; }
  const std::vector<double>& ring() const { return lastLogLX_; }
  const std::vector<long>& resident() const { return resident_; }

 private:
  PosteriorTallies& tallies_;
  TextSink& sink_;
  std::vector<double> lastLogLX_;
  std::vector<long> resident_;
  std::size_t samples_ = 0;
  bool watchMemory_ = false;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool fullCapacity(int samplePeriods) {
  simulate::SimulationRequest request;
  request.nPops = 19;
  request.individuals = {315};
  request.nLoci = 34;
  request.alleles = {40};
  request.migrationRate = 0.005;
  request.missingFraction = 0.02;
  request.seed = 11;
  UniformRng rng;
  rng.idum = -10;
  GeneratorUniforms uniforms(rng);
  NullSink sink;
  const long beforeRun = residentKiB();
  auto run = simulatedRun(request, uniforms, sink);
  const int frequency = 100;
  const IterationSchedule schedule{samplePeriods * frequency + 1, frequency, 0};
  CheckingRecorder samples(run->tallies, sink, static_cast<std::size_t>(samplePeriods), true);
  QuietProgress progress;
  ChainContext c{run->data, run->chain, uniforms, startingWindows(0.15, 0.15, 0.15), run->changes};
  const auto start = std::chrono::steady_clock::now();
  runIterations(c, schedule, nullptr, samples, progress);
  const double seconds = secondsSince(start);
  const std::vector<long>& resident = samples.resident();
  long highest = 0;
  for (long r : resident) highest = std::max(highest, r);
  const bool flat = !resident.empty() && highest == resident.front();
  std::printf("full capacity: %d individuals, %d populations, %d loci; %d iterations (%zu samples) in %.1f s\n",
              run->data.nIndividuals, run->data.nPops, run->data.nLoci, schedule.iterations, samples.samples(),
              seconds);
  std::printf(
      "  resident memory: %ld KiB before the data, %ld KiB at the first sample, %ld KiB at the last, "
      "%ld KiB at most after the first: %s\n",
      beforeRun, resident.front(), resident.back(), highest, flat ? "flat" : "GREW");
  return flat;
}

bool exactCounts(int iterations) {
  simulate::SimulationRequest request;
  request.nPops = 3;
  request.individuals = {10};
  request.nLoci = 3;
  request.alleles = {4};
  request.missingFraction = 0.05;
  request.seed = 5;
  UniformRng rng;
  rng.idum = -3;
  GeneratorUniforms uniforms(rng);
  NullSink sink;
  auto run = simulatedRun(request, uniforms, sink);
  const IterationSchedule schedule{iterations, 1, 0};
  const std::size_t expected = static_cast<std::size_t>(iterations) - 1;  // iteration 0 is not sampled
  CheckingRecorder samples(run->tallies, sink, expected, false);
  QuietProgress progress;
  ChainContext c{run->data, run->chain, uniforms, startingWindows(0.15, 0.15, 0.15), run->changes};
  const auto start = std::chrono::steady_clock::now();
  runIterations(c, schedule, nullptr, samples, progress);
  const double seconds = secondsSince(start);
  finishTallies(run->tallies, run->data);
  const PosteriorTallies& t = run->tallies;

  bool ok = true;
  auto check = [&](bool holds, const std::string& what) {
    if (!holds) std::printf("  WRONG: %s\n", what.c_str());
    ok = ok && holds;
  };
  check(samples.samples() == expected, "samples taken");
  check(static_cast<std::size_t>(t.sampleCount) == expected, "sampleCount");
  for (int i = 1; i <= run->data.nIndividuals; ++i) {
    long long sum = 0;
    for (int p = 1; p <= run->data.nPops; ++p)
      for (int time = 0; time < 3; ++time) sum += t.assignCount(i, p, time);
    check(sum == static_cast<long long>(expected), "assignment counts of individual " + std::to_string(i));
  }
  check(t.storeWrapped == (expected >= static_cast<std::size_t>(storeCapacity)), "ring wrapped");
  check(t.nStored == static_cast<int>(std::min<std::size_t>(expected, storeCapacity)), "samples stored");
  check(t.storeNext == static_cast<int>(expected % storeCapacity), "next ring slot");
  for (int k = 0; k < std::min<int>(t.nStored, storeCapacity); ++k)
    if (t.storedLogLX[k] != samples.ring()[static_cast<std::size_t>(k)]) {
      check(false, "ring slot " + std::to_string(k));
      break;
    }
  std::printf("exact counts: %d individuals, %d iterations, %zu samples in %.1f s: %s\n", run->data.nIndividuals,
              iterations, expected, seconds, ok ? "every count exact" : "WRONG");
  return ok;
}

}  // namespace
}  // namespace migrastat

int main(int argc, char** argv) {
  const int samplePeriods = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int iterations = argc > 2 ? std::atoi(argv[2]) : 3000000;
  if (samplePeriods < 1 || iterations < 2) {
    std::fprintf(stderr, "usage: migrastat_long_run [SAMPLES >= 1] [ITERATIONS >= 2]\n");
    return 2;
  }
  const bool flat = migrastat::fullCapacity(samplePeriods);
  const bool exact = migrastat::exactCounts(iterations);
  return flat && exact ? 0 : 1;
}
