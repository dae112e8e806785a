/*
 * Registers the subcommand that summarises finished chains and returns the callback that runs it.
 * Parsing fills one shared request with the trace names, the share to drop and the optional files;
 * the callback passes it to writeChainSummary and returns that status as its own.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/summary_output.h"

namespace migrastat::cli {

CommandRunner addDiagnoseCommand(CLI::App& app) {
  // The options refer to the fields of this request, so it has to outlive this function; the
  // callback's copy of the pointer keeps it alive until parsing and the run.
  auto request = std::make_shared<SummaryRequest>();
  CLI::App* diagnose = app.add_subcommand("diagnose", "Summarise the traces of chains and check their convergence");
  diagnose->add_option("TRACE", request->tracePaths, "Trace files of chains of one analysis (--trace)")->required();
  diagnose
      ->add_option("--burn-in-fraction", request->burnInFraction,
                   "Share of every chain's samples to drop from its start, at least 0 and below 1 (the traces "
                   "hold only samples taken after the run's burn-in)")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // The start value lies outside the range, so text that is not a number fails the same
            // test as a number out of range.
            double f = -1;
            try {
              f = std::stod(text);
            } catch (const std::exception&) {
            }
            // CLI11 takes an empty string as accepted and other text as the error: 0.25 passes, 1
            // does not.
            return f >= 0 && f < 1 ? std::string() : "must be at least 0 and below 1";
          },
          "FRACTION", "fraction"));
  diagnose->add_option("--json", request->jsonPath, "Also write the summary as JSON to this file");
  diagnose->add_option("--tsv", request->tsvPath,
                       "Also write the table as tab-separated values to this file (parameter, mean, sd, "
                       "q2.5, q97.5, rhat, ess_bulk, ess_tail)");
  // One value for each --results, so a trace name that follows is still read as a TRACE and not as
  // a second results file.
  diagnose
      ->add_option("--results", request->resultsPaths,
                   "The results file of each trace's run (run --results), once for each trace in their order: "
                   "the acceptance rates are read from it")
      ->allow_extra_args(false);
  diagnose->footer(
      "For every trace column: the pooled mean, sd and 95% interval, the rank-normalised split R-hat and\n"
      "the bulk and tail effective sample sizes. Flags R-hat >= 1.01, ESS below 100 per chain, non-migrant\n"
      "rates whose interval reaches within 0.01 of 2/3, and chains whose mean log-likelihood stands apart.\n"
      "Acceptance rates come from the results files given with --results, else from the report each\n"
      "trace names, when it can be read.");
  return [diagnose, request]() -> int {
    if (!diagnose->parsed()) return -1;
    return writeChainSummary(*request, std::cout, std::cerr);
  };
}

}  // namespace migrastat::cli
