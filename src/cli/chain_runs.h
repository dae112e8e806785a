#pragma once
// Runs of the run subcommand beyond a plain single run: one chain with its
// trace, and several chains side by side with their traces and summary.
#include <ostream>
#include <string>

#include "run/run_driver.h"

namespace migrastat::cli {

struct ChainOptions {
  std::string tracePath;  // --trace: the trace, or the stem of the per-chain traces
  int chains = 0;         // --chains; 0 for a single run
  int threads = 0;        // --threads; 0 for as many as the machine has
};

// The file of chain seed for a file named path: ".seed<seed>" inserted before
// the extension of the file name ("out/report.txt" -> "out/report.seed10.txt",
// "output" -> "output.seed10").
std::string chainFileName(const std::string& path, long long seed);
// The trace of the chain with seed when no --trace is given, beside its
// report: "out/report.seed10.trace.log".
std::string defaultChainTraceName(const std::string& reportPath, long long seed);
// The summary files of the chains of a report path: "out/report.summary" plus
// ".txt", ".tsv" or ".json".
std::string summaryStem(const std::string& reportPath);

// A single run that also writes its trace to options.tracePath.
int runTracedChain(const RunRequest& request, const ChainOptions& options, std::ostream& out, std::ostream& err);

// Chains seed, seed + 1, ..., each exactly the single run with its seed, on
// several threads; then the summary of their traces on out and in files.
int runChains(const RunRequest& request, const ChainOptions& options, std::ostream& out, std::ostream& err);

}  // namespace migrastat::cli
