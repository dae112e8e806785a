// migrastat-plot: the figures of a results file and of traces, as SVG and
// PNG files. The one command-line program that links Qt; `migrastat-cli plot`
// runs it with the same options.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/plot_options.h"
#include "diagnose/trace_file.h"
#include "plot/plot_files.h"
#include "results/results_file.h"
#include "text/written_text.h"

namespace {

int plot(const migrastat::cli::PlotOptions& options) {
  using namespace migrastat;
  const results::ResultsOrError read = results::readResultsFile(options.resultsPath);
  if (!read.error.empty()) {
    std::cerr << text::writtenText(read.error) << '\n';
    return cli::kExitFailure;
  }
  std::vector<diagnose::Trace> traces;
  for (const std::string& path : options.tracePaths) {
    diagnose::TraceOrError trace = diagnose::readTraceFile(path);
    if (!trace.error.empty()) {
      std::cerr << text::writtenText(trace.error) << '\n';
      return cli::kExitFailure;
    }
    traces.push_back(std::move(trace.trace));
  }
  plot::PlotApplication application;
  const plot::PlotFilesOutcome outcome = plot::writePlotFiles(read.results, traces, options.outputDir);
  for (const std::string& path : outcome.written) std::cout << path << '\n';
  if (!outcome.error.empty()) {
    std::cerr << text::writtenText(outcome.error) << '\n';
    return cli::kExitFailure;
  }
  return cli::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  CLI::App app{"Draw the figures of a results file, and of traces when given"};
  app.set_version_flag("--version", std::string("migrastat-plot ") + MIGRASTAT_VERSION_TEXT);
  migrastat::cli::PlotOptions options;
  migrastat::cli::addPlotOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? migrastat::cli::kExitSuccess : migrastat::cli::kExitUsage;
  }
  try {
    return plot(options);
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "migrastat-plot: " << error.what() << '\n';
    return migrastat::cli::kExitFailure;
  }
}
