#pragma once
// The tuning of the proposal windows in the burn-in (--tune).
#include <cstdint>
#include <string>

#include "model/chain_state.h"
#include "sampler/loop_progress.h"
#include "sampler/proposal_windows.h"

namespace migrastat {

// What a chain's tuning holds between two iterations: its current windows
// and the accepted counts when its current batch began (after the burn-in:
// the counts at the end of the burn-in). A checkpoint keeps it.
struct WindowTuningState {
  double deltap = 0;
  double deltam = 0;
  double deltaF = 0;
  ChangeCounters atBatchStart;
};

// Tunes one chain's three windows (deltap, deltaF, deltam) during its
// burn-in, from that chain's own acceptance counts only, so that a tuned run
// is still a pure function of its data, settings and seed.
//
// The burn-in is cut into batches of kBatch iterations. After batch b (the
// iterations (b-1) kBatch .. b kBatch - 1, all within the burn-in) each
// window is multiplied by exp(kGain (rate - kTarget) / sqrt(b)), rate being the
// share of the batch's proposals of that move that were accepted (with the
// allele-frequency sweep, frequencyProposals of them per iteration): a
// Robbins-Monro step on log(delta) with a decreasing gain, kept within
// [kMinDelta, 1]. After the last iteration of the burn-in (iteration burnIn,
// the last one that is not sampled) the windows are rounded to three
// significant digits and frozen: every sampled iteration runs with those
// fixed windows, so the sampling phase is a plain Metropolis chain, the same
// chain a run without tuning gives with those deltas typed in.
//
// Why 30%: each move changes one coordinate (an allele frequency, an F, a
// rate, the others rescaled), for which the best acceptance of a random-walk
// proposal on a smooth unimodal target is about 44%, falling towards 23% as
// more coordinates move together; the posteriors here are skewed against
// their bounds and can have several modes, where wider steps (a lower rate)
// move further. 30% sits inside the 20%-60% that diagnose accepts, with room
// either side for the batches' noise.
class WindowTuning {
 public:
  static constexpr std::int32_t kBatch = 1000;
  static constexpr double kTarget = 0.3;
  static constexpr double kMinDelta = 1e-4;
  static constexpr double kGain = 3;

  // Starts from the given windows, with the chain's counts as they are now;
  // frequencyProposals is the allele-frequency proposals of an iteration.
  WindowTuning(const ProposalWindows& start, const ChangeCounters& counts, std::int32_t burnIn,
               std::int32_t frequencyProposals = 1);
  // Goes on from a saved state.
  WindowTuning(const WindowTuningState& state, std::int32_t burnIn, std::int32_t frequencyProposals = 1);

  // After the moves of iteration `iteration`: at the end of a batch within the
  // burn-in, adapts the windows to the batch's acceptance and writes them into
  // current; after iteration burnIn, freezes them there and says so in one log
  // line. Does nothing after the burn-in.
  void afterIteration(std::int32_t iteration, const ChangeCounters& counts, ProposalWindows& current,
                      LoopProgress& progress);
  // The same without the log line: a heated chain's tuning, beside the run's.
  void afterIteration(std::int32_t iteration, const ChangeCounters& counts, ProposalWindows& current);

  const WindowTuningState& state() const { return state_; }
  // The windows as they are now (frozen ones after the burn-in).
  ProposalWindows windows() const { return startingWindows(state_.deltap, state_.deltam, state_.deltaF); }
  std::int32_t burnIn() const { return burnIn_; }

 private:
  // The step of afterIteration; true when it froze the windows.
  bool adapt(std::int32_t iteration, const ChangeCounters& counts);

  WindowTuningState state_;
  std::int32_t burnIn_ = 0;
  std::int32_t frequencyProposals_ = 1;
  std::string logLine_;  // reserved ahead, so that the loop allocates nothing
};

// A window rounded to three significant digits, as the freeze leaves it.
double roundedWindow(double delta);

}  // namespace migrastat
