#include <signal.h>

#include <csignal>
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "run/headless_host.h"
#include "run/run_driver.h"

namespace migrastat::cli {
namespace {

struct RunOptions {
  RunRequest request;
  std::string switches = "111110011001";
};

std::string switchesHelp() {
  std::string text =
      "Report sections: twelve characters 0/1, one per output check box in this order:\n";
  for (int k = 0; k < kSwitchCount; ++k)
    text += "  " + std::to_string(k + 1) + (k < 9 ? "   " : "  ") + kSwitchCaptions[static_cast<std::size_t>(k)] + "\n";
  return text;
}

// Set by the handler of SIGINT, SIGTERM and SIGHUP; the run asks for it
// before every iteration and stops, leaving the report as it was. The one
// mutable global of the program: a signal handler can reach nothing else.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

// The handler is reset by its first signal: a second one ends the program at
// once, even when it waits on a FIFO that never delivers.
void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

CommandRunner addRunCommand(CLI::App& app) {
  auto options = std::make_shared<RunOptions>();
  CLI::App* run = app.add_subcommand("run", "Analyse a genotype file and write the report");
  SettingsTexts& t = options->request.texts;
  run->add_option("GENOTYPE_FILE", options->request.genotypeFileName, "Genotype file to analyse")->required();
  run->add_option("--seed", t.seed, "Random seed (should be a positive integer)")->capture_default_str();
  run->add_option("--iterations", t.iterations, "Number of iterations")->capture_default_str();
  run->add_option("--sampling-frequency", t.samplingFrequency, "Sampling frequency")->capture_default_str();
  run->add_option("--burn-in", t.burnIn, "Length of the burn-in")->capture_default_str();
  run->add_option("--delta-p", t.deltap, "Delta value for allele frequency (should be between 0 and 1)")
      ->capture_default_str();
  run->add_option("--delta-m", t.deltam, "Delta value for migration rate")->capture_default_str();
  run->add_option("--delta-f", t.deltaF, "Delta value for F, the level of inbreeding")->capture_default_str();
  run->add_option("--output", t.reportPath, "Name of output file (the report)")->capture_default_str();
  run->add_option("--switches", options->switches, switchesHelp())
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            if (value.size() != kSwitchCount || value.find_first_not_of("01") != std::string::npos)
              return "must be twelve characters, each 0 or 1";
            return {};
          },
          "BITS", "switches"));
  run->add_flag_function(
      "--uncorrected-moves",
      [options](std::int64_t) { options->request.moveRules = MoveRules::AsFirstPublished; },
      "Run the allele-frequency, missing-genotype and migration-rate moves as first published, "
      "to reproduce results of earlier versions. By default those moves carry corrections "
      "without which the chain does not sample the model's posterior (the missing-genotype "
      "proposal ratio, the Jacobians of the rescaling moves, and rejection instead of redrawing "
      "out-of-range proposals); the no-information line of the migration rates follows the choice.");
  run->footer(
      "Option values are the texts of the program settings dialog and are converted the way a run\n"
      "converts them. Standard output carries the log lines of the run; a failure prints its\n"
      "message on standard error and exits with status 1.");

  return [run, options]() -> int {
    if (!run->parsed()) return -1;
    for (int k = 0; k < kSwitchCount; ++k)
      options->request.boxes[static_cast<std::size_t>(k)] = options->switches[static_cast<std::size_t>(k)] == '1';
    auto session = Session::create();
    catchStopSignals();
    StreamHost host(std::cout, std::cerr, &stopSignal);
    const RunOutcome outcome = runAnalysis(*session, host, options->request);
    std::cout.flush();
    switch (outcome) {
      case RunOutcome::Completed: return kExitSuccess;
      case RunOutcome::Stopped: return kExitStopped;
      case RunOutcome::Failed: break;
    }
    return kExitFailure;
  };
}

}  // namespace migrastat::cli
