#pragma once
// The trace of a run: every sampled state of the chain as one line of a
// trace file, written as the run's tallies get the state.
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "diagnose/chain_summary.h"
#include "diagnose/trace_writer.h"
#include "model/move_rules.h"
#include "run/chain_observer.h"
#include "run/run_driver.h"

namespace migrastat::cli {

// The program line every trace and summary begins with.
inline constexpr const char* kProgramLine = "migrastat-cli " MIGRASTAT_VERSION_TEXT;

// What a trace records about its run beyond what the run itself tells.
struct TraceOrigin {
  std::string genotypeFile;
  MoveRules moveRules = MoveRules::Corrected;
  HeatedPlan heated;  // with --heated, the ladder's line
};

class RunTrace final : public ChainObserver {
 public:
  RunTrace(std::ostream& out, TraceOrigin origin) : out_(out), origin_(std::move(origin)) {}

  // The comment lines (program, input, seed, settings, report) and the header.
  void chainStarting(const GenotypeData& data, const RunSettings& settings) override;
  // One line: the iteration, the log-likelihoods, every rate m[from][into]
  // (by receiving population, then source) and every F.
  void recordSample(const GenotypeData& data, const ChainState& chain) override;
  void chainFinished(const ChangeCounters& changes, std::int32_t iterations, std::int32_t frequencyProposals) override;
  // In place of chainStarting for a chain that goes on with iteration
  // doneIterations, its trace written up to there: no comment lines or
  // header, and the next line the next sample's.
  void chainResuming(const GenotypeData& data, const RunSettings& settings, std::int32_t doneIterations);

  // The three moves' accepted share of the iterations, once the run has ended.
  const diagnose::AcceptanceRates& acceptance() const { return acceptance_; }

 private:
  std::ostream& out_;
  TraceOrigin origin_;
  std::unique_ptr<diagnose::TraceWriter> writer_;
  void startRows(std::size_t columns, const RunSettings& settings);

  std::vector<double> row_;
  std::int64_t state_ = 0;
  std::int64_t step_ = 1;
  diagnose::AcceptanceRates acceptance_;
};

// The trace's columns after the state for populations with these labels.
std::vector<std::string> traceColumns(const std::vector<std::string>& populationLabels);

}  // namespace migrastat::cli
