#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/plot_options.h"

namespace migrastat::cli {
namespace {

// The folder of the running program, where migrastat-plot is installed with
// it (bin/ of the build or of the install prefix); empty when unknown.
std::filesystem::path programFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
}

// Runs migrastat-plot in place of this process, so that its output and exit
// status are the command's; returns only when it cannot.
int plot(const PlotOptions& options) {
  const std::filesystem::path folder = programFolder();
  const std::filesystem::path program = folder / kPlotProgram;
  if (folder.empty() || ::access(program.c_str(), X_OK) != 0) {
    std::cerr << "migrastat-cli plot draws with " << kPlotProgram << ", which is not installed next to migrastat-cli"
              << (folder.empty() ? std::string() : " (in " + folder.string() + ")")
              << ": install the migrastat-gui package, or build with Qt 6 and its SVG module.\n";
    return kExitFailure;
  }
  std::vector<std::string> args = plotArguments(options);
  args.insert(args.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::cout.flush();
  ::execv(program.c_str(), argv.data());
  std::cerr << "cannot run " << program.string() << ": " << std::strerror(errno) << '\n';
  return kExitFailure;
}

}  // namespace

CommandRunner addPlotCommand(CLI::App& app) {
  auto options = std::make_shared<PlotOptions>();
  CLI::App* command = app.add_subcommand("plot", "Draw the figures of a results file, and of traces when given");
  addPlotOptions(*command, *options);
  return [command, options]() -> int {
    if (!command->parsed()) return -1;
    return plot(*options);
  };
}

}  // namespace migrastat::cli
