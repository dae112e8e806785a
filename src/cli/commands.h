#pragma once
// The subcommands of migrastat-cli, each registering its options with CLI11.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "run/run_driver.h"

namespace migrastat::cli {

// A subcommand registers its options; the callback it returns runs it and
// gives the exit status (see exit_status.h), or -1 when it was not chosen.
using CommandRunner = std::function<int()>;

CommandRunner addRunCommand(CLI::App& app);
CommandRunner addResumeCommand(CLI::App& app);
CommandRunner addSimulateCommand(CLI::App& app);
CommandRunner addDiagnoseCommand(CLI::App& app);
CommandRunner addConvertCommand(CLI::App& app);
CommandRunner addPlotCommand(CLI::App& app);

// --checkpoint-every and --stop-after, the same for run and resume.
void addCheckpointTimingOptions(CLI::App& command, CheckpointPlan& plan);
// The warning a checkpoint written after every iteration draws (without
// "warning: "); nothing without a checkpoint or with a timer.
std::optional<std::string> checkpointTimingWarning(const CheckpointPlan& plan);

// The exit status of a run's outcome; after a checkpointed stop it also
// says on standard error how to go on.
int finishRunCommand(RunOutcome outcome, const CheckpointPlan& plan);

}  // namespace migrastat::cli
