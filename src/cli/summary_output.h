#pragma once
// The summary of chains' traces as the diagnose subcommand and the end of
// run --chains give it: the table on standard output, and for scripts the
// same numbers as JSON and as TSV.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "diagnose/chain_summary.h"
#include "diagnose/trace_file.h"
#include "run/run_results.h"

namespace migrastat::cli {

struct SummaryRequest {
  std::vector<std::string> tracePaths;
  double burnInFraction = 0;
  std::string jsonPath;   // none when empty
  std::string tsvPath;    // none when empty
  std::string tablePath;  // the table also into this file when not empty
  // Per trace, the acceptance rates when the caller knows them; otherwise
  // from the results file of its run, in the order of the traces, when
  // given; otherwise (runs whose results were not kept) read from the
  // report a trace names, when it can be read.
  std::vector<diagnose::AcceptanceRates> acceptance;
  std::vector<std::string> resultsPaths;
};

// Reads the traces and writes the summary; messages on err. An exit status.
// The summary goes to *summary too when given and made.
int writeChainSummary(const SummaryRequest& request, std::ostream& out, std::ostream& err,
                      diagnose::Summary* summary = nullptr);

// The value of the trace's comment line "# key: value", if it has one.
std::optional<std::string> commentValue(const diagnose::Trace& trace, const std::string& key);

// The acceptance rates of a run's results: its accepted proposals over the
// iterations, those after the burn-in for a tuned run (the windows it
// sampled with), as the run gave them to its trace.
diagnose::AcceptanceRates acceptanceFromResults(const RunResults& results);

// The acceptance rates from a report's NUMBER OF CHANGES section over the
// iterations; unknown where the report has no such line. A tuned run's report
// gives them after the burn-in, with the windows it sampled with, in its last
// line, which then counts instead.
diagnose::AcceptanceRates acceptanceFromReport(std::istream& report, long long iterations);

// The JSON form: the settings of the summary, every chain (trace, seed,
// samples, mean log-likelihood against the others', deviance, acceptance rates and
// advice) and every column's numbers and flags; null where not computable.
void writeSummaryJson(std::ostream& out, const diagnose::Summary& summary, const std::vector<diagnose::Trace>& traces);

}  // namespace migrastat::cli
