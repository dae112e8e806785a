/*
 * Registers the resume subcommand and holds the checkpoint pieces that run uses too: the timing
 * options, their warning and the step from a run's outcome to an exit status. Registration binds
 * the options to one shared object and hands back a runner, which does the work once the command
 * line is parsed. The runner takes the lock on the checkpoint, lets resumeAnalysis fill the
 * results, closes the trace, and writes the tables and the answer when the run has completed.
 */
#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "checkpoint/run_checkpoint.h"
#include "cli/chain_runs.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/results_output.h"
#include "cli/stop_signal.h"
#include "results/results_file.h"
#include "run/run_results.h"

namespace migrastat::cli {

void addCheckpointTimingOptions(CLI::App& command, CheckpointPlan& plan) {
  command
      .add_option("--checkpoint-every", plan.everySeconds,
                  "Seconds of wall time between two checkpoints (the chain is the same for any\n"
                  "value; inf: only when the run is stopped)")
      ->capture_default_str()
      ->check(CLI::Validator(
          // A NaN passes every comparison, and a timer of NaN seconds never
          // fires; infinity is a timer that never fires, which is asked for.
          [](std::string& value) -> std::string {
            double seconds = 0;
            if (!CLI::detail::lexical_cast(value, seconds)) return {};  // refused as it converts
            // Tested ahead of the sign, since nan < 0 is false and would let it through; inf gets
            // past both tests and is accepted.
            if (std::isnan(seconds))
              return "nan is not a number of seconds: give 0 or more, or inf for checkpoints only when the run "
                     "is stopped";
            if (seconds < 0)
              return value +
                     " is below 0: give 0 or more seconds, or inf for checkpoints only when the run is "
                     "stopped";
            return {};
          },
          "SECONDS", "seconds"));
  command
      .add_option("--stop-after", plan.stopAfter,
                  "Stop, writing the checkpoint, once this many iterations of the run are done\n"
                  "(counted from its start, also when resumed)")
      ->check(CLI::NonNegativeNumber);
}

// Silent for a run without a checkpoint. The test is for exactly 0, so an interval of 0.001 draws
// no warning.
std::optional<std::string> checkpointTimingWarning(const CheckpointPlan& plan) {
  if (plan.path.empty() || plan.everySeconds != 0) return std::nullopt;
  return std::string(
      "--checkpoint-every 0 writes the checkpoint, and waits for it to reach the disk, after "
      "every iteration, which makes the run many times slower; give a number of seconds, for "
      "example --checkpoint-every 600");
}

// Standard output is flushed first so that the log lines come out ahead of the hint on standard
// error. Failed leaves the switch for the last return, which also serves a value outside the
// enumerators.
int finishRunCommand(RunOutcome outcome, const CheckpointPlan& plan) {
  std::cout.flush();
  switch (outcome) {
    case RunOutcome::Completed: return kExitSuccess;
    case RunOutcome::Checkpointed:
      std::cerr << "To go on: migrastat-cli resume " << plan.path << '\n';
      return kExitCheckpointed;
    case RunOutcome::Stopped: return kExitStopped;
    case RunOutcome::Failed: break;
  }
  return kExitFailure;
}

namespace {

// CLI11 keeps references to these fields and writes them while parsing, after addResumeCommand has
// returned; the runner's shared pointer keeps them alive until then.
struct ResumeOptions {
  CheckpointPlan plan;
  bool progress = false;
  bool quiet = false;
};

}  // namespace

CommandRunner addResumeCommand(CLI::App& app) {
  auto options = std::make_shared<ResumeOptions>();
  CheckpointPlan* plan = &options->plan;
  CLI::App* resume = app.add_subcommand("resume", "Go on with a run from its checkpoint");
  resume->add_option("CHECKPOINT", plan->path, "Checkpoint written by 'migrastat-cli run --checkpoint'")->required();
  addCheckpointTimingOptions(*resume, *plan);
  resume->add_flag("--progress", options->progress,
                   "Show the progress on standard error also when it is not a terminal, as run does");
  resume->add_flag("--quiet", options->quiet,
                   "Leave the per-period \"Number of iterations is\" lines out of standard output");
  resume->footer(
      "The run goes on with the settings, genotype file and report it was started with, and writes\n"
      "its checkpoints to the same file. Its report is the report of the run without a stop, byte\n"
      "for byte, and so is its trace when it was run with --trace. A checkpoint whose genotype\n"
      "file, report or trace written so far has changed is refused (status 1) and no file is\n"
      "touched; a run stopped again exits with status 4. A run it completes ends as run does, with\n"
      "the answer after the log lines and the tables PREFIX.migration.tsv and PREFIX.assignments.tsv\n"
      "beside the report (PREFIX: the report's name without its extension).\n\n" +
      std::string(kExitStatusHelp));

  return [resume, options]() -> int {
    // -1 tells the caller that this subcommand was not on the command line.
    if (!resume->parsed()) return -1;
    if (const auto warning = checkpointTimingWarning(options->plan)) std::cerr << "warning: " << *warning << '\n';
    catchStopSignals();
    // One process at a time on a checkpoint and its files: a second one says
    // who holds it and touches nothing. The hold outlasts the trace.
    CheckpointLock lock;
    if (lock.acquire(options->plan.path) == CheckpointLock::Outcome::InUse) {
      std::cerr << lock.inUseMessage(options->plan.path) << '\n';
      return kExitFailure;
    }
    const ProgressOnStandardError progress = progressOnStandardError(options->progress);
    // The 0 stands where run passes its burn-in: the settings of a resumed run come from the
    // checkpoint, not from the command line.
    CliHost host(std::cout, std::cerr, progress.display, options->quiet, 0, progress.width);
    auto session = Session::create();
    SingleTrace trace;  // written on when the checkpoint keeps one
    RunResults results;
    const RunOutcome outcome = resumeAnalysis(*session, host, options->plan, &trace, &results);
    host.finishProgress();
    if (host.messageHeldBack()) std::cerr << host.lastMessage() << '\n';
    // A run checkpointed again leaves its trace unfinished, for the next resume to write on. After
    // a stop or a failure, finish is told that the run did not complete and its result does not
    // change the status; for a completed run a false result fails the command before the tables
    // and the answer are written.
    if (outcome != RunOutcome::Checkpointed && !trace.finish(outcome == RunOutcome::Completed, std::cerr) &&
        outcome == RunOutcome::Completed) {
      std::cout.flush();
      return kExitFailure;
    }
    if (outcome == RunOutcome::Completed) {
      // The tables and the answer, as the run would have ended (run checked
      // the tables' names when it started).
      const std::string& report = results.settings.reportPath;
      // With no results path the prefix comes from the report's name: study.txt gives study, and
      // so study.migration.tsv and study.assignments.tsv.
      const std::string prefix = outputPrefix({}, report);
      // Tables that cannot be written do not hold back the answer, which is then given an empty
      // prefix, but they do fail the command below.
      const std::string error = results::writeTableFiles(prefix, results);
      if (!error.empty()) std::cerr << error << '\n';
      std::cout.flush();
      bool lostAnswer = false;
      if (!host.outputLost()) {
        writeRunAnswer(std::cout, results, report, {}, error.empty() ? prefix : std::string());
        lostAnswer = answerLost(std::cout, std::cerr);
      }
      // Log lines lost on the way (said when it happened) fail the command, not the run.
      if (host.outputLost() || lostAnswer || !error.empty()) return kExitFailure;
    }
    return finishRunCommand(outcome, options->plan);
  };
}

}  // namespace migrastat::cli
