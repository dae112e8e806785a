#pragma once
// The options of the plot subcommand, shared by `migrastat-cli plot` and the
// program that draws, `migrastat-plot`: the command line itself does not link
// Qt, so its plot subcommand checks the options and hands them to the
// migrastat-plot installed next to it.
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/exit_status.h"
#include "diagnose/column_selection.h"

namespace migrastat::cli {

struct PlotOptions {
  std::string resultsPath;
  std::vector<std::string> tracePaths;
  std::string outputDir;
  std::vector<std::string> parameters;  // each as given: names separated by commas
};

// The column patterns of every --parameters given, in order; empty when none was.
inline std::vector<std::string> parameterPatterns(const PlotOptions& options) {
  std::vector<std::string> patterns;
  for (const std::string& list : options.parameters) {
    const diagnose::ColumnPatternsOrError parsed = diagnose::parseColumnPatterns(list);
    patterns.insert(patterns.end(), parsed.patterns.begin(), parsed.patterns.end());
  }
  return patterns;
}

inline constexpr const char* kPlotProgram = "migrastat-plot";

inline void addPlotOptions(CLI::App& command, PlotOptions& options) {
  command.add_option("RESULTS", options.resultsPath, "Results file written by run --results")->required();
  command.add_option("TRACE", options.tracePaths, "Trace files of the run's chains, one line per chain");
  command.add_option("--output-dir", options.outputDir, "Folder for the figures (made when missing)")->required();
  command
      .add_option("--parameters", options.parameters,
                  "Trace columns to draw, separated by commas, '*' standing for any characters:\n"
                  "'m[*][Pop1]' every rate into Pop1, 'logL,F[*]' (default: the log-likelihoods\n"
                  "and every migration rate); may be given more than once")
      ->type_name("LIST")
      ->allow_extra_args(false)
      ->check([](const std::string& list) { return diagnose::parseColumnPatterns(list).error; });
  command.footer(
      "Writes migration-matrix, ancestry and, with traces, traces and densities, each as .svg\n"
      "and .png, and prints the name of every file written. Up to 3 populations (12 panels)\n"
      "the traces and densities are one page each; beyond that one page of the log-likelihoods\n"
      "(traces-logL) and one per receiving population (traces-into-03-Pop3: the rates from every\n"
      "population into Pop3, its non-migrants' framed), and the same for densities. The\n"
      "columns of --parameters go on pages of at most 20 panels in the order given (traces,\n"
      "or traces-1, traces-2, ...). A PNG is at most 4000 pixels on its long side. Needs no\n"
      "display. The figures are drawn by migrastat-plot (with Qt), which migrastat-cli plot\n"
      "runs from its own folder; the command line itself does not load Qt.\n\n" +
      std::string(kExitStatusHelp));
}

// The arguments that give migrastat-plot these options: the folder first and
// the files after "--", so that a file name starting with '-' stays a file.
inline std::vector<std::string> plotArguments(const PlotOptions& options) {
  std::vector<std::string> args{"--output-dir", options.outputDir};
  for (const std::string& list : options.parameters) args.insert(args.end(), {"--parameters", list});
  args.insert(args.end(), {"--", options.resultsPath});
  args.insert(args.end(), options.tracePaths.begin(), options.tracePaths.end());
  return args;
}

}  // namespace migrastat::cli
