#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"

int main(int argc, char** argv) {
  // Log lines reach a pipe or a file as they are written, not in blocks.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  CLI::App app{"Migrastat: recent migration rates between populations from multilocus genotypes"};
  app.set_version_flag("--version", std::string("migrastat-cli ") + MIGRASTAT_VERSION_TEXT);
  app.require_subcommand(1);
  app.footer(migrastat::cli::kExitStatusHelp);
  std::vector<migrastat::cli::CommandRunner> commands;
  commands.push_back(migrastat::cli::addRunCommand(app));
  commands.push_back(migrastat::cli::addResumeCommand(app));
  commands.push_back(migrastat::cli::addSimulateCommand(app));
  commands.push_back(migrastat::cli::addDiagnoseCommand(app));
  commands.push_back(migrastat::cli::addConvertCommand(app));
  commands.push_back(migrastat::cli::addPlotCommand(app));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end here with status 0; every other parse error
    // of every subcommand is a usage error.
    const int code = app.exit(error);
    return code == 0 ? migrastat::cli::kExitSuccess : migrastat::cli::kExitUsage;
  }
  try {
    for (auto& command : commands) {
      const int status = command();
      if (status >= 0) return status;
    }
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "migrastat-cli: " << error.what() << '\n';
    return migrastat::cli::kExitFailure;
  }
  return migrastat::cli::kExitSuccess;
}
