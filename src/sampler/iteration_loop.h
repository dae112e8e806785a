#pragma once
// The iteration loop: the schedule of a run, one iteration, and all of them.
#include <cstdint>

#include "numeric/text_sink.h"
#include "sampler/loop_progress.h"
#include "sampler/moves.h"
#include "sampler/sample_recorder.h"

namespace migrastat {

// How many iterations a run makes and which of them it samples.
struct IterationSchedule {
  std::int32_t iterations = 0;
  std::int32_t samplingFrequency = 1;
  std::int32_t burnIn = 0;
};

// Sampled after the burn-in (strictly) at the sampling frequency.
inline bool isSampleIteration(std::int32_t iteration, std::int32_t burnIn, std::int32_t samplingFrequency) {
  return iteration > burnIn && iteration % samplingFrequency == 0;
}

// The trace line of an iteration, when the log-likelihoods have moved far
// enough since the last one (always at iteration 0).
void writeTraceLineIfMoved(int iteration, ChainState& chain, TextSink& report);

// One iteration: the five moves in order (with the allele-frequency sweep,
// the first made once per locus), then the migration window is reset.
void runIteration(ChainContext& c);

// All iterations of a run: the progress bar, the log-pane lines and the
// message pump every samplingFrequency iterations, the trace (into trace,
// none when it is null), the five moves, the tuning of the windows in the
// burn-in (when the context has one) and the sample step after the burn-in.
// False when the progress asked the loop to stop before the last iteration.
// A move that cannot find a proposal in range throws ProposalRedrawLimit.
bool runIterations(ChainContext& c, const IterationSchedule& schedule, TextSink* trace, SampleRecorder& samples,
                   LoopProgress& progress);

// Iterations first..end - 1 of the schedule, each exactly as runIterations
// runs it, so that a run paused between two iterations and taken up again
// (in this process or from a checkpoint) is the run without the pause.
// Before every iteration it asks the progress whether to stop. Returns the
// iteration it stopped before: end, or an earlier one when asked to stop.
std::int32_t runIterationSpan(ChainContext& c, const IterationSchedule& schedule, std::int32_t first, std::int32_t end,
                              TextSink* trace, SampleRecorder& samples, LoopProgress& progress);

}  // namespace migrastat
