#pragma once
// Runs of the run subcommand beyond a plain single run: one chain with its
// trace, and several chains side by side with their traces and summary.
#include <memory>
#include <ostream>
#include <string>

#include "cli/run_trace.h"
#include "report/output_file.h"
#include "run/run_driver.h"

namespace migrastat::cli {

struct ChainOptions {
  std::string tracePath;  // --trace: the trace, or the stem of the per-chain traces
  int chains = 0;         // --chains; 0 for a single run
  int threads = 0;        // --threads; 0 for as many as the machine has
  bool quiet = false;     // --quiet: no "Number of iterations is" lines
  // The genotype file as given, for the traces' input line and the causes
  // of failures, when the chains read a converted copy of it (empty: the
  // request's file).
  std::string inputName;
  std::string resultsPath;  // --results: the name the per-chain results files are made from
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

// The trace of a single run: opened before the run, so that a trace that
// cannot be written is known before the iterations, and closed after it.
// Like the report, it is written into a temporary file beside its name and
// renamed into place only when the run completes; a run that fails or is
// stopped leaves the previous trace. A run with a checkpoint keeps the
// temporary file with its report, and a resumed run goes on writing it.
class SingleTrace final : public ChainObserver {
 public:
  SingleTrace() = default;
  SingleTrace(const SingleTrace&) = delete;
  SingleTrace& operator=(const SingleTrace&) = delete;
  // A trace left unfinished is removed, unless a checkpoint names it.
  ~SingleTrace() override {
    if (namedByCheckpoint_) file_.release();
  }
  // kExitSuccess, or the status with its message on err when the trace
  // names the genotype file, the report or the checkpoint, or cannot be
  // created.
  int open(const RunRequest& request, const std::string& path, std::ostream& err);
  // After the run: renamed into place when it completed (false, with the
  // message on err, when the trace could not be written); else removed,
  // unless a checkpoint names it.
  bool finish(bool completed, std::ostream& err);

  void chainStarting(const GenotypeData& data, const RunSettings& settings) override {
    trace_->chainStarting(data, settings);
  }
  void recordSample(const GenotypeData& data, const ChainState& chain) override { trace_->recordSample(data, chain); }
  void chainFinished(const ChangeCounters& changes, std::int32_t iterations, std::int32_t frequencyProposals) override {
    trace_->chainFinished(changes, iterations, frequencyProposals);
  }
  std::string keptFile() const override { return file_.writingPath(); }
  std::optional<std::uint64_t> flushKeptFile() override;
  std::string keptFileError() const override;
  void keptFileNamedByCheckpoint() override { namedByCheckpoint_ = true; }
  bool chainResuming(const std::string& path, std::uint64_t length, const GenotypeData& data,
                     const RunSettings& settings, std::int32_t doneIterations) override;

 private:
  std::string path_;
  StagedFile file_;
  bool namedByCheckpoint_ = false;
  std::unique_ptr<RunTrace> trace_;
};

// Chains seed, seed + 1, ..., each exactly the single run with its seed, on
// several threads; then the summary of their traces on out and in files.
int runChains(const RunRequest& request, const ChainOptions& options, std::ostream& out, std::ostream& err);

}  // namespace migrastat::cli
