/*
 * Turns the sampled states of a chain into the rows of its trace file. A chain starts fresh, with
 * comment lines and a header, or resumes with rows alone; either way builds the writer and sizes
 * the row buffer, so one of them must run before the first sample. Each sample then refills that
 * buffer and moves the iteration counter on by one step. Column names and row values are built
 * apart and must keep the same order.
 */
#include "cli/run_trace.h"

#include "diagnose/trace_columns.h"
#include "run/run_settings.h"
#include "text/written_text.h"

namespace migrastat::cli {
namespace {

// Tabs and line breaks would break the trace's lines; a file name holding
// one gets the replacement instead (a label is written as every name is).
std::string oneField(std::string text, char replacement) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = replacement;
  return text;
}

std::vector<std::string> populationLabels(const GenotypeData& data) {
  std::vector<std::string> labels;
  for (int k = 1; k <= data.nPops; ++k) labels.push_back(text::writtenText(*data.labels->populationLabels.labelAt(k)));
  return labels;
}

}  // namespace

std::vector<std::string> traceColumns(const std::vector<std::string>& labels) {
  std::vector<std::string> columns{std::string(diagnose::kAncestryLogLikelihoodColumn),
                                   std::string(diagnose::kGenotypeLogLikelihoodColumn),
                                   std::string(diagnose::kTotalLogLikelihoodColumn)};
  // The receiving population is the outer loop, as in recordSample. Labels A and B give 3
  // likelihoods, 4 rates and 2 F values, 9 columns in all.
  for (const std::string& into : labels)
    for (const std::string& from : labels) columns.push_back(diagnose::migrationRateColumn(from, into));
  for (const std::string& population : labels) columns.push_back(diagnose::inbreedingColumn(population));
  return columns;
}

void RunTrace::chainStarting(const GenotypeData& data, const RunSettings& settings) {
  using diagnose::formatReal;
  // idum holds the seed negated, so -42 is written as 42. The subtraction is unsigned because
  // negating the smallest signed 32-bit integer would overflow.
  const std::int32_t seed = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(settings.idum));
  std::vector<std::string> comments = {
      " " + std::string(kProgramLine),
      " input: " + oneField(origin_.genotypeFile, ' '),
      " seed: " + std::to_string(seed),
      " iterations: " + std::to_string(settings.iterations),
      " burn-in: " + std::to_string(settings.burnIn),
      " sampling frequency: " + std::to_string(settings.samplingFrequency),
      " delta-p: " + formatReal(settings.deltap),
      " delta-m: " + formatReal(settings.deltam),
      " delta-f: " + formatReal(settings.deltaF),
      std::string(" moves: ") + moveRulesPhrase(origin_.moveRules),
      " report: " + oneField(settings.reportPath, ' '),
  };
  if (origin_.heated.chains > 1)
    comments.push_back(" heated: " + heatedLadderText(heatedLadder(origin_.heated, data.nIndividuals, data.nLoci)));
  const std::vector<std::string> columns = traceColumns(populationLabels(data));
  writer_ = std::make_unique<diagnose::TraceWriter>(out_, comments, diagnose::kStateColumn, columns);
  startRows(columns.size(), settings);
}

void RunTrace::chainResuming(const GenotypeData& data, const RunSettings& settings, std::int32_t doneIterations) {
  const std::size_t columns = traceColumns(populationLabels(data)).size();
  writer_ = std::make_unique<diagnose::TraceWriter>(out_, columns);
  startRows(columns, settings);
  // The first sample at or after the iteration the chain goes on with.
  const std::int64_t done = doneIterations;
  // Rounds up to a multiple of the step: with step 10, 1505 gives 1510, and 1500 stays, as that
  // iteration is still to run. A chain resumed within its burn-in keeps the first sample after it.
  if (state_ < done) state_ = (done + step_ - 1) / step_ * step_;
}

void RunTrace::startRows(std::size_t columns, const RunSettings& settings) {
  row_.assign(columns, 0.0);
  // The loop samples every samplingFrequency-th iteration after the burn-in.
  step_ = settings.samplingFrequency;
  // The first multiple of the step beyond the burn-in: 1000 and 1005 with step 10 both give 1010.
  // The step divides here, so it must not be zero.
  state_ = settings.burnIn < 0 ? 0 : (static_cast<std::int64_t>(settings.burnIn) / step_ + 1) * step_;
}

void RunTrace::recordSample(const GenotypeData& data, const ChainState& chain) {
  const int P = data.nPops;
  std::size_t k = 0;
  row_[k++] = chain.logLMt;
  row_[k++] = chain.logLX;
  row_[k++] = chain.logLMt + chain.logLX;
  for (int into = 1; into <= P; ++into)
    for (int from = 1; from <= P; ++from) row_[k++] = chain.migmat[from][into];
  for (int population = 1; population <= P; ++population) row_[k++] = chain.Fvalue[population];
  writer_->writeRow(state_, row_);
  state_ += step_;
}

void RunTrace::chainFinished(const ChangeCounters& changes, std::int32_t iterations, std::int32_t frequencyProposals) {
  if (iterations <= 0) return;
  const double n = iterations;
  // Frequencies are proposed frequencyProposals times per iteration: 15000 changes in 10000
  // iterations of 5 proposals are a rate of 0.3.
  acceptance_.alleleFrequency = changes.nChangesP / (n * frequencyProposals);
  acceptance_.inbreeding = changes.nChangesF / n;
  acceptance_.migrationRate = changes.nChangesM / n;
}

}  // namespace migrastat::cli
