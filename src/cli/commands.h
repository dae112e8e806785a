#pragma once
#include <functional>
#include <memory>

#include <CLI/CLI.hpp>

namespace migrastat::cli {

// A subcommand registers its options; the callback it returns runs it and
// gives the exit status (see exit_status.h), or -1 when it was not chosen.
using CommandRunner = std::function<int()>;

CommandRunner addRunCommand(CLI::App& app);
CommandRunner addSimulateCommand(CLI::App& app);
CommandRunner addDiagnoseCommand(CLI::App& app);
CommandRunner addConvertCommand(CLI::App& app);
CommandRunner addPlotCommand(CLI::App& app);

}  // namespace migrastat::cli
