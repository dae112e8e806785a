#pragma once
// The options of the plot subcommand, shared by `migrastat-cli plot` and the
// program that draws, `migrastat-plot`: the command line itself does not link
// Qt, so its plot subcommand checks the options and hands them to the
// migrastat-plot installed next to it.
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/exit_status.h"

namespace migrastat::cli {

struct PlotOptions {
  std::string resultsPath;
  std::vector<std::string> tracePaths;
  std::string outputDir;
};

inline constexpr const char* kPlotProgram = "migrastat-plot";

inline void addPlotOptions(CLI::App& command, PlotOptions& options) {
  command.add_option("RESULTS", options.resultsPath, "Results file written by run --results")->required();
  command.add_option("TRACE", options.tracePaths, "Trace files of the run's chains, one line per chain");
  command.add_option("--output-dir", options.outputDir, "Folder for the figures (made when missing)")->required();
  command.footer(
      "Writes migration-matrix, ancestry and, with traces, traces and densities, each as .svg\n"
      "and .png, and prints the name of every file written. Needs no display. The figures are\n"
      "drawn by migrastat-plot (with Qt), which migrastat-cli plot runs from its own folder;\n"
      "the command line itself does not load Qt.\n\n" +
      std::string(kExitStatusHelp));
}

// The arguments that give migrastat-plot these options: the folder first and
// the files after "--", so that a file name starting with '-' stays a file.
inline std::vector<std::string> plotArguments(const PlotOptions& options) {
  std::vector<std::string> args{"--output-dir", options.outputDir, "--", options.resultsPath};
  args.insert(args.end(), options.tracePaths.begin(), options.tracePaths.end());
  return args;
}

}  // namespace migrastat::cli
