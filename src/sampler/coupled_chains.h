#pragma once
// The Metropolis-coupled chains of --heated: the ladder, the threads and the
// swaps.
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "numeric/text_sink.h"
#include "numeric/uniform_rng.h"
#include "numeric/uniform_source.h"
#include "platform/barrier.h"
#include "sampler/iteration_loop.h"
#include "sampler/loop_progress.h"
#include "sampler/moves.h"
#include "sampler/sample_recorder.h"
#include "sampler/window_tuning.h"

namespace migrastat {

// Metropolis-coupled chains: H chains of the same data, chain k at inverse
// temperature beta_k (beta_0 = 1, the cold chain, then decreasing), each
// sampling prior x likelihood^beta_k with the five moves (ChainContext::beta).
// After every swapInterval-th iteration (iterations i with (i + 1) a multiple
// of it) one pair of adjacent temperatures k, k + 1 is drawn (uniformly, from
// the swap stream; with two chains there is only one) and their states are
// exchanged with probability min(1, exp((beta_k - beta_k+1)(E_k+1 - E_k))),
// E the log-likelihood the moves heat (ancestryLogProbability + logL(X)):
// the Metropolis rule on the product of the tempered targets, which it leaves
// invariant. Only the cold chain is the run's: it alone is traced and sampled.
//
// Default ladder: beta_k = 1 / (1 + lambda k), with lambda = 4 / sqrt(n), n
// the number of genotypes (individuals x loci). The log-likelihood's spread
// grows as sqrt(n), so that neighbours' log-likelihoods overlap on data of
// any size (0.103 for the 150 x 10 of the bundled example, 30% of the swaps
// accepted; 0.042 for 600 x 15, 10% to 18%).
double defaultHeatLambda(int nIndividuals, int nLoci);
constexpr std::int32_t kDefaultSwapInterval = 100;
constexpr int kMaxHeatedChains = 64;
std::vector<double> defaultBetas(int chains, double lambda);

// The ladder of a run.
struct HeatedLadder {
  std::vector<double> betas;  // betas[0] == 1, strictly decreasing, all above 0
  std::int32_t swapInterval = kDefaultSwapInterval;
};

// Swaps proposed and accepted between temperatures k and k + 1.
struct SwapCounts {
  std::int64_t proposed = 0;
  std::int64_t accepted = 0;
};

// The stream of a heated chain's companion generator: the generator of seed
// 1 + (z mod 2147483646), z the SplitMix64 output for the 64-bit number
// (seed mod 2^32) 2^32 + key. Key k >= 1 is the chain at temperature k, key 0
// the swap decisions; the cold chain draws from the run's own generator.
UniformRng companionGenerator(std::int32_t seed, std::uint32_t key);

// The swap rule on the log-likelihoods E of the states at beta and betaNext:
// true when a = (beta - betaNext)(eNext - e) >= 0, else a draw u below exp(a).
bool swapAccepted(double beta, double betaNext, double e, double eNext, UniformSource& uniforms);

// The log-likelihood a heated chain tempers: ancestryLogProbability +
// logL(X), with logL(X) settled.
double temperedLogLikelihood(const GenotypeData& data, ChainState& chain);

// A chain's state: the data holding its ancestries and imputed alleles, and
// the chain.
struct TemperedState {
  GenotypeData* data;
  ChainState* chain;
};

// What each temperature owns, whatever state it holds: its generator and
// change counters, and in a tuned run the tuning of its windows, fed by
// those counters (so that a hotter temperature's windows grow wider, as its
// flatter target accepts wider steps). Slot 0's tuning alone writes the log
// line of the deltas reached.
struct TemperatureSlot {
  UniformRng* rng;
  ChangeCounters* changes;
  WindowTuning* tuning = nullptr;
  JointMoveCounts* joint = nullptr;    // with the joint move, this temperature's counts
  RedrawMoveCounts* redraw = nullptr;  // with the redraw move, this temperature's counts
};

// Runs the chains, each between two swaps on a thread of its own (or
// `threads` of them in all, the calling thread one of them), the swap being
// the point where they meet. Every chain draws only from its own generator
// and the swaps only from theirs, so the chains are the same whatever the
// number of threads.
class CoupledChains {
 public:
  // states[k] starts at temperature k, slots[k] is temperature k's (slot 0 is
  // the run's generator and counters); states, slots and swapRng outlive this.
  CoupledChains(const HeatedLadder& ladder, std::vector<TemperedState> states, std::vector<TemperatureSlot> slots,
                UniformRng& swapRng, std::vector<SwapCounts>& swaps, const ProposalWindows& windows, MoveRules rules,
                ChainEngine engine, int threads, std::int32_t jointInterval = 0, bool alleleSweep = false,
                std::int32_t redrawInterval = 0);
  ~CoupledChains();
  CoupledChains(const CoupledChains&) = delete;
  CoupledChains& operator=(const CoupledChains&) = delete;

  // Iterations first..end - 1 as runIterationSpan runs them for the cold
  // chain (its trace, log lines, progress, tuning and samples), with every
  // chain making its moves (and tuning its windows in the burn-in, when its
  // temperature has a tuning) and the swaps between them. Without a tuning a
  // temperature's windows are `windows`. A stop asked for is taken
  // before the first iteration and at every swap (the chains meet only
  // there), so a run stops at most swapInterval - 1 iterations after it
  // was asked to. A move's exception is thrown again once every chain has
  // reached the swap. Returns the iteration it stopped before.
  std::int32_t runSpan(const IterationSchedule& schedule, std::int32_t first, std::int32_t end, TextSink* trace,
                       SampleRecorder& samples, LoopProgress& progress);

  // The state at temperature k now.
  TemperedState at(int k) const { return states_[static_cast<std::size_t>(holder_[static_cast<std::size_t>(k)])]; }
  int size() const { return static_cast<int>(betas_.size()); }

 private:
  ChainContext contextOf(int k);
  void runBlock(int k);
  void work(int thread);
  void swapOnePair();

  std::vector<double> betas_;
  std::int32_t swapInterval_;
  std::int32_t jointInterval_;
  bool alleleSweep_;
  std::int32_t redrawInterval_;
  std::vector<TemperedState> states_;
  std::vector<int> holder_;  // temperature -> index into states_
  std::vector<TemperatureSlot> slots_;
  std::vector<std::unique_ptr<GeneratorUniforms>> uniforms_;  // of slots_
  GeneratorUniforms swapUniforms_;
  std::vector<SwapCounts>& swaps_;
  ProposalWindows windows_;
  MoveRules rules_;
  ChainEngine engine_;

  // The block of iterations every chain runs before they meet again.
  std::int32_t blockFirst_ = 0, blockEnd_ = 0;
  bool swapDue_ = false;
  bool quit_ = false;
  std::vector<double> energy_;
  std::vector<std::exception_ptr> failure_;
  int threads_;
  platform::Barrier meeting_;
  std::vector<std::thread> workers_;
};

}  // namespace migrastat
