#pragma once
// The samples a run kept for its intervals as one chain's trace, for the
// trace and density figures of a run that wrote no trace file (the window's).
#include <string>

#include "diagnose/trace_file.h"
#include "run/run_results.h"

namespace migrastat::results {

// The last 2000 samples at most, under the run traces' column names: the
// log-likelihoods logL(M,t|m), logL(X|S;M,t,F,p) and logL, then m[from][into]
// grouped by the receiving population, as a run's trace orders them.
diagnose::Trace storedSampleTrace(const RunResults& results, const std::string& source);

}  // namespace migrastat::results
