/*
 * Runs Metropolis chains at several temperatures side by side and lets neighbouring temperatures
 * exchange states. runSpan cuts the iterations into blocks that end at multiples of the swap
 * interval; within a block the temperatures run independently, spread over the calling thread and
 * the workers. Both sides meet twice per block, once to start and once when done, and only between
 * those blocks does the calling thread change the shared block bounds, propose a swap or let an
 * error out. Samples and trace lines come from temperature 0 alone.
 */
#include "sampler/coupled_chains.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "model/ancestry_likelihood.h"
#include "numeric/draw_selection.h"
#include "sampler/joint_move.h"
#include "sampler/redraw_move.h"

namespace migrastat {

// The step shrinks with the square root of the number of genotypes: 100 individuals at 4 loci give
// 4 / 20 = 0.2. The product is formed in double, so it cannot overflow an int, and a count below 1
// is read as 1.
double defaultHeatLambda(int nIndividuals, int nLoci) {
  const double n = static_cast<double>(nIndividuals) * nLoci;
  return 4 / std::sqrt(n < 1 ? 1 : n);
}

std::vector<double> defaultBetas(int chains, double lambda) {
  std::vector<double> betas;
  for (int k = 0; k < chains; ++k) betas.push_back(1 / (1 + lambda * k));
  return betas;
}

UniformRng companionGenerator(std::int32_t seed, std::uint32_t key) {
  // SplitMix64.
  std::uint64_t z = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) << 32 | key) + 0x9e3779b97f4a7c15u;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  z = z ^ (z >> 31);
  UniformRng rng;
  // The remainder plus one lies in 1 to kRngModulus - 1, so idum is negative and never 0.
  rng.idum = -static_cast<std::int32_t>(1 + z % static_cast<std::uint64_t>(kRngModulus - 1));
  return rng;
}

// The log ratio of exchanging two states. With betas 1 and 0.8, energies -1000 and -995 give 0.2 *
// 5 = 1, accepted without a draw; -1000 and -1005 give -1, accepted when the draw is below 0.368.
// A NaN ratio uses a draw and rejects.
bool swapAccepted(double beta, double betaNext, double e, double eNext, UniformSource& uniforms) {
  const double a = (beta - betaNext) * (eNext - e);
  return a >= 0 || uniforms.draw() < std::exp(a);
}

double temperedLogLikelihood(const GenotypeData& data, ChainState& chain) {
  // logLX may lag behind accepted moves, so it is settled before it is read.
  settleLogLX(chain);
  return ancestryLogProbability(data.nIndividuals, data.nPops, data.individuals, chain.migmat) + chain.logLX;
}

CoupledChains::CoupledChains(const HeatedLadder& ladder, std::vector<TemperedState> states,
                             std::vector<TemperatureSlot> slots, UniformRng& swapRng, std::vector<SwapCounts>& swaps,
                             const ProposalWindows& windows, MoveRules rules, ChainEngine engine, int threads,
                             std::int32_t jointInterval, bool alleleSweep, std::int32_t redrawInterval)
    : betas_(ladder.betas),
      swapInterval_(ladder.swapInterval),
      jointInterval_(jointInterval),
      alleleSweep_(alleleSweep),
      redrawInterval_(redrawInterval),
      states_(std::move(states)),
      slots_(std::move(slots)),
      swapUniforms_(swapRng),
      swaps_(swaps),
      windows_(windows),
      rules_(rules),
      engine_(engine),
      energy_(betas_.size(), 0.0),
      failure_(betas_.size()),
      threads_(threads < 1        ? 1
               : threads > size() ? size()
                                  : threads),
      meeting_(threads_) {
  for (int k = 0; k < size(); ++k) {
    holder_.push_back(k);
    uniforms_.push_back(std::make_unique<GeneratorUniforms>(*slots_[static_cast<std::size_t>(k)].rng));
  }
  swaps_.resize(betas_.size() - 1);
  // Started last, since work reads the members filled above. Numbering begins at 1 because the
  // calling thread does the share of thread 0.
  for (int t = 1; t < threads_; ++t) workers_.emplace_back([this, t] { work(t); });
}

CoupledChains::~CoupledChains() {
  if (workers_.empty()) return;
  // Set before the meeting: the workers wait there between blocks, and on release they see it and
  // return, so the joins can finish.
  quit_ = true;
  meeting_.arrive_and_wait();
  for (std::thread& w : workers_) w.join();
}

// The generator, windows, counts and beta belong to temperature k, the data and chain to the state
// now there. A context therefore holds for one block only, as a swap may follow.
ChainContext CoupledChains::contextOf(int k) {
  const TemperedState s = at(k);
  const std::size_t slot = static_cast<std::size_t>(k);
  WindowTuning* tuning = slots_[slot].tuning;
  return ChainContext{*s.data,
                      *s.chain,
                      *uniforms_[slot],
                      tuning ? tuning->windows() : windows_,
                      *slots_[slot].changes,
                      rules_,
                      engine_,
                      betas_[slot],
                      tuning,
                      slots_[slot].joint,
                      jointInterval_,
                      alleleSweep_,
                      slots_[slot].redraw,
                      redrawInterval_};
}

// A heated chain's iterations of the block (the cold chain's are runSpan's).
void CoupledChains::runBlock(int k) {
  try {
    ChainContext c = contextOf(k);
    for (std::int32_t i = blockFirst_; i < blockEnd_; ++i) {
      runIteration(c);
      jointMoveIfDue(c, i);
      redrawMoveIfDue(c, i);
      if (c.tuning) c.tuning->afterIteration(i, c.changes, c.windows);
    }
    if (swapDue_) energy_[static_cast<std::size_t>(k)] = temperedLogLikelihood(c.data, c.chain);
  } catch (...) {
    // Kept for runSpan to rethrow: an exception leaving a worker would end the program, and the
    // thread must still reach the closing meeting.
    failure_[static_cast<std::size_t>(k)] = std::current_exception();
  }
}

// Thread t runs the temperatures t, t + threads, ... of every block.
void CoupledChains::work(int thread) {
  for (;;) {
    meeting_.arrive_and_wait();
    if (quit_) return;
    // With 5 temperatures and 2 threads, thread 1 runs 1 and 3, the calling thread 0, 2 and 4.
    for (int k = thread; k < size(); k += threads_) runBlock(k);
    meeting_.arrive_and_wait();
  }
}

void CoupledChains::swapOnePair() {
  const int H = size();
  // Two temperatures form a single pair, so no draw is spent on choosing it.
  const int k = H == 2 ? 0 : selectIndex(swapUniforms_.draw(), H - 1);
  const std::size_t a = static_cast<std::size_t>(k), b = a + 1;
  SwapCounts& counts = swaps_[a];
  ++counts.proposed;
  if (!swapAccepted(betas_[a], betas_[b], energy_[a], energy_[b], swapUniforms_)) return;
  ++counts.accepted;
  // The trace references of the report's likelihood lines stay with the
  // temperature: they follow the cold chain's lines.
  ChainState& x = *at(k).chain;
  ChainState& y = *at(k + 1).chain;
  std::swap(x.lastTraceLogLMt, y.lastTraceLogLMt);
  std::swap(x.lastTraceLogLX, y.lastTraceLogLX);
  // Only the holders change places, not the states' contents. The energies go along, so each entry
  // still describes the state at its temperature.
  std::swap(holder_[a], holder_[b]);
  std::swap(energy_[a], energy_[b]);
}

std::int32_t CoupledChains::runSpan(const IterationSchedule& schedule, std::int32_t first, std::int32_t end,
                                    TextSink* trace, SampleRecorder& samples, LoopProgress& progress) {
  // As runIterationSpan: the progress line reuses one buffer.
  const std::string progressPrefix = "Number of iterations is: ";
  std::string progressLine;
  progressLine.reserve(progressPrefix.size() + 16);
  for (std::int32_t it = first; it < end;) {
    // Looked at only between blocks, where the workers are idle and the state is whole; the value
    // returned is the first iteration not yet run.
    if (progress.stopRequested()) {
      settleLogLX(*at(0).chain);
      return it;
    }
    // The next multiple strictly after it: with interval 10, 25 gives 30 and 30 gives 40. A span
    // ending at 27 stops there without a swap, and one resumed at 27 still swaps at 30. 64 bits
    // hold a boundary beyond the 32-bit range.
    const std::int64_t boundary = (std::int64_t{it} / swapInterval_ + 1) * swapInterval_;
    blockFirst_ = it;
    blockEnd_ = boundary < end ? static_cast<std::int32_t>(boundary) : end;
    swapDue_ = blockEnd_ == boundary;
    if (threads_ > 1) meeting_.arrive_and_wait();
    try {
      ChainContext cold = contextOf(0);
      for (std::int32_t iteration = it; iteration < blockEnd_; ++iteration) {
        progress.stepProgressBy(1);
        if (trace) writeTraceLineIfMoved(iteration, cold.chain, *trace);
        if (iteration % schedule.samplingFrequency == 0) {
          char digits[16];
          const auto last = std::to_chars(digits, digits + sizeof digits, iteration).ptr;
          progressLine.assign(progressPrefix).append(digits, last);
          progress.appendLogLine(progressLine);
          progress.processPendingMessages();
        }
        runIteration(cold);
        jointMoveIfDue(cold, iteration);
        redrawMoveIfDue(cold, iteration);
        if (cold.tuning) cold.tuning->afterIteration(iteration, cold.changes, cold.windows, progress);
        // The sample of the iteration before a swap is taken after it.
        if (swapDue_ && iteration == blockEnd_ - 1) break;
        if (isSampleIteration(iteration, schedule.burnIn, schedule.samplingFrequency)) {
          settleLogLX(cold.chain);
          samples.recordSample(cold.data, cold.chain);
        }
      }
      if (swapDue_) energy_[0] = temperedLogLikelihood(cold.data, cold.chain);
    } catch (...) {
      failure_[0] = std::current_exception();
    }
    // The rest of the calling thread's share; temperature 0 was run above.
    for (int k = threads_; k < size(); k += threads_) runBlock(k);
    if (threads_ > 1) meeting_.arrive_and_wait();
    // After the meeting no worker writes here, and a failed block ends before its energies could
    // be used for a swap.
    for (std::exception_ptr& failure : failure_)
      if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    if (swapDue_) {
      swapOnePair();
      const std::int32_t last = blockEnd_ - 1;
      if (isSampleIteration(last, schedule.burnIn, schedule.samplingFrequency)) {
        // Fetched anew, because the swap may have brought another state to temperature 0.
        const TemperedState cold = at(0);
        settleLogLX(*cold.chain);
        samples.recordSample(*cold.data, *cold.chain);
      }
    }
    it = blockEnd_;
  }
  settleLogLX(*at(0).chain);
  return end;
}

}  // namespace migrastat
