#pragma once
#include "report/posterior_tallies.h"
#include "report/report.h"
#include "run/output_switches.h"
#include "run/run_host.h"
#include "sampler/moves.h"

namespace migrastat {

// The trace line of an iteration, when the log-likelihoods have moved far
// enough since the last one (always at iteration 0).
void writeTraceLineIfMoved(int iteration, ChainState& chain, Report& report);

// All iterations of a run: the progress bar, the log-pane lines and the
// message pump every samplingFrequency iterations, the trace, the five moves
// and the sample step after the burn-in.
void runIterations(ChainContext& c, const OutputSwitches& switches, PosteriorTallies& tallies, Report& report,
                   RunHost& host);

}  // namespace migrastat
