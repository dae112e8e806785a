#pragma once
// The results file of `run --results`: checked before the run, so that a
// long run does not end on a path that cannot be written, and written after.
#include <string>

#include "run/run_driver.h"
#include "run/run_results.h"

namespace migrastat::cli {

// Empty when the results file (and its tables) can be written for this run
// beside its report, genotype file and trace (tracePath, when it writes one),
// otherwise the message.
std::string resultsPathProblem(const std::string& resultsPath, const RunRequest& request,
                               const std::string& tracePath = {});

// Writes the results file and the tables beside it; the exit status, with
// the message on standard error on failure.
int writeRunResults(const std::string& resultsPath, const RunResults& results);

}  // namespace migrastat::cli
