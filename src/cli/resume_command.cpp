#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "run/headless_host.h"

namespace migrastat::cli {

void addCheckpointTimingOptions(CLI::App& command, CheckpointPlan& plan) {
  command
      .add_option("--checkpoint-every", plan.everySeconds,
                  "Seconds of wall time between two checkpoints (the chain is the same for any value)")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  command
      .add_option("--stop-after", plan.stopAfter,
                  "Stop, writing the checkpoint, once this many iterations of the run are done "
                  "(counted from its start, also when resumed)")
      ->check(CLI::NonNegativeNumber);
}

int finishRunCommand(RunOutcome outcome, const CheckpointPlan& plan) {
  std::cout.flush();
  switch (outcome) {
    case RunOutcome::Completed:
      return kExitSuccess;
    case RunOutcome::Checkpointed:
      std::cerr << "To go on: migrastat-cli resume " << plan.path << '\n';
      return kExitCheckpointed;
    case RunOutcome::Failed:
      break;
  }
  return kExitFailure;
}

CommandRunner addResumeCommand(CLI::App& app) {
  auto plan = std::make_shared<CheckpointPlan>();
  CLI::App* resume = app.add_subcommand("resume", "Go on with a run from its checkpoint");
  resume->add_option("CHECKPOINT", plan->path, "Checkpoint written by 'migrastat-cli run --checkpoint'")->required();
  addCheckpointTimingOptions(*resume, *plan);
  resume->footer(
      "The run goes on with the settings, genotype file and report it was started with, and writes\n"
      "its checkpoints to the same file. Its report is the report of the run without a stop, byte\n"
      "for byte. A checkpoint whose genotype file or report written so far has changed is refused\n"
      "(status 1) and no file is touched; a run stopped again exits with status 4.");

  return [resume, plan]() -> int {
    if (!resume->parsed()) return -1;
    auto session = Session::create();
    StreamHost host(std::cout, std::cerr);
    return finishRunCommand(resumeAnalysis(*session, host, *plan), *plan);
  };
}

}  // namespace migrastat::cli
