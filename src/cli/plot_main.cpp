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
#include "diagnose/trace_columns.h"
#include "diagnose/trace_file.h"
#include "plot/plot_files.h"
#include "results/results_file.h"
#include "text/written_text.h"

namespace {

// The columns of a trace in a line, as a selection names them: those of a
// run's trace as m[FROM][INTO] and F[POP] with the populations, others as
// they stand (the first few).
std::string columnsInBrief(const migrastat::diagnose::Trace& trace) {
  using namespace migrastat::diagnose;
  // At most eight names outside the m[...] and F[...] families are spelled out: with ten of them
  // the text gives eight and then "2 more".
  constexpr std::size_t kShown = 8;
  std::vector<std::string> names, populations;
  bool rates = false, inbreeding = false;
  std::size_t others = 0;
  for (const std::string& column : trace.columns) {
    std::string population;
    // Tested apart from the chain below, so a column can give its population here and still count
    // as a rate there.
    if (isNonMigrantRateColumn(column, &population)) populations.push_back(population);
    // rfind with position 0 tests the prefix; once that has matched, the column is not empty,
    // which back() requires.
    if (column.rfind("m[", 0) == 0 && column.back() == ']') {
      rates = true;
    } else if (column.rfind("F[", 0) == 0 && column.back() == ']') {
      inbreeding = true;
    } else if (names.size() < kShown) {
      names.push_back(column);
    } else {
      ++others;
    }
  }
  if (others > 0) names.push_back(std::to_string(others) + " more");
  if (rates) names.push_back("m[FROM][INTO]");
  if (inbreeding) names.push_back("F[POP]");
  std::string text = "its columns: ";
  // The entries logL, m[FROM][INTO] and F[POP] become "logL, m[FROM][INTO] and F[POP]"; a single
  // entry gets no separator, since k == 0 is tested first.
  for (std::size_t k = 0; k < names.size(); ++k)
    text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
  if (!populations.empty()) {
    text += ", for the populations ";
    for (std::size_t k = 0; k < populations.size(); ++k) text += (k == 0 ? "" : ", ") + populations[k];
  }
  return text;
}

// Reads and checks the input before drawing, so an unreadable file or a bad selection ends the
// program with no figure written. Data and write errors give status 1, mistakes in the use of
// --parameters status 2.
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
  const std::vector<std::string> patterns = cli::parameterPatterns(options);
  // Past this test, a given pattern has at least one trace to be matched against, which
  // traces.front() below relies on.
  if (!patterns.empty() && traces.empty()) {
    std::cerr << "--parameters: it selects the columns of traces: give the trace files after the results file\n";
    return cli::kExitUsage;
  }
  const diagnose::SelectedColumns selected = plot::plottedTraceColumns(traces, patterns);
  if (!selected.unmatched.empty()) {
    std::cerr << text::writtenText("--parameters: '" + selected.unmatched + "' matches no column of " +
                                   traces.front().source + " (" + columnsInBrief(traces.front()) + ")")
              << '\n';
    return cli::kExitUsage;
  }
  // Built only when the input has been accepted, and kept until the function returns, so it
  // outlasts the drawing.
  plot::PlotApplication application;
  const plot::PlotFilesOutcome outcome =
      plot::writePlotFiles(read.results, traces, {selected.columns, !patterns.empty()}, options.outputDir);
  // Printed before the error is looked at, so files listed as written are still named when a later
  // one failed.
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
    // app.exit prints the help, the version or the error and returns CLI11's own code. Those for
    // errors start at 100, so they are mapped to the shared usage status 2.
    const int code = app.exit(error);
    return code == 0 ? migrastat::cli::kExitSuccess : migrastat::cli::kExitUsage;
  }
  try {
    return plot(options);
  } catch (const std::exception& error) {
    // Flushed first so that file names already printed come before the message when both streams
    // go to one place.
    std::cout.flush();
    std::cerr << "migrastat-plot: " << error.what() << '\n';
    return migrastat::cli::kExitFailure;
  }
}
