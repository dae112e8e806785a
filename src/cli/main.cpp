#include <iostream>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Migrastat: recent migration rates between populations from multilocus genotypes"};
  app.set_version_flag("--version", "migrastat-cli 1.2");
  app.require_subcommand(1);
  std::vector<migrastat::cli::CommandRunner> commands;
  commands.push_back(migrastat::cli::addRunCommand(app));
  commands.push_back(migrastat::cli::addResumeCommand(app));
  commands.push_back(migrastat::cli::addSimulateCommand(app));
  CLI11_PARSE(app, argc, argv);
  for (auto& command : commands) {
    const int status = command();
    if (status >= 0) return status;
  }
  return 0;
}
