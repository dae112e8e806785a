#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "diagnose/trace_file.h"
#include "results/results_file.h"
#include "text/written_text.h"
#ifdef MIGRASTAT_WITH_PLOT
#include "plot/plot_files.h"
#endif

namespace migrastat::cli {
namespace {

struct PlotOptions {
  std::string resultsPath;
  std::vector<std::string> tracePaths;
  std::string outputDir;
};

int plot(const PlotOptions& options) {
#ifdef MIGRASTAT_WITH_PLOT
  const results::ResultsOrError read = results::readResultsFile(options.resultsPath);
  if (!read.error.empty()) {
    std::cerr << text::writtenText(read.error) << '\n';
    return kExitFailure;
  }
  std::vector<diagnose::Trace> traces;
  for (const std::string& path : options.tracePaths) {
    diagnose::TraceOrError trace = diagnose::readTraceFile(path);
    if (!trace.error.empty()) {
      std::cerr << text::writtenText(trace.error) << '\n';
      return kExitFailure;
    }
    traces.push_back(std::move(trace.trace));
  }
  plot::PlotApplication application;
  const plot::PlotFilesOutcome outcome = plot::writePlotFiles(read.results, traces, options.outputDir);
  for (const std::string& path : outcome.written) std::cout << path << '\n';
  if (!outcome.error.empty()) {
    std::cerr << text::writtenText(outcome.error) << '\n';
    return kExitFailure;
  }
  return kExitSuccess;
#else
  (void)options;
  std::cerr << "This migrastat-cli was built without plotting (Qt 6 with its SVG module was not found).\n";
  return kExitFailure;
#endif
}

}  // namespace

CommandRunner addPlotCommand(CLI::App& app) {
  auto options = std::make_shared<PlotOptions>();
  CLI::App* command = app.add_subcommand("plot", "Draw the figures of a results file, and of traces when given");
  command->add_option("RESULTS", options->resultsPath, "Results file written by run --results")->required();
  command->add_option("TRACE", options->tracePaths, "Trace files of the run's chains, one line per chain");
  command->add_option("--output-dir", options->outputDir, "Folder for the figures (made when missing)")->required();
  command->footer(
      "Writes migration-matrix, ancestry and, with traces, traces and densities, each as .svg\n"
      "and .png, and prints the name of every file written. Needs no display.\n\n" +
      std::string(kExitStatusHelp));
  return [command, options]() -> int {
    if (!command->parsed()) return -1;
    return plot(*options);
  };
}

}  // namespace migrastat::cli
