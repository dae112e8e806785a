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
  CLI::Option* checkpoint =
      run->add_option("--checkpoint", options->request.checkpoint.path,
                      "Keep the whole state of the run in this file, written anew every --checkpoint-every "
                      "seconds and when the run is stopped by SIGINT, SIGTERM or SIGHUP; "
                      "'migrastat-cli resume' goes on from it. Removed when the run completes");
  addCheckpointTimingOptions(*run, options->request.checkpoint);
  run->get_option("--checkpoint-every")->needs(checkpoint);
  run->get_option("--stop-after")->needs(checkpoint);
  run->footer(
      "Option values are the texts of the program settings dialog and are converted the way a run\n"
      "converts them. Standard output carries the log lines of the run; a failure prints its\n"
      "message on standard error and exits with status 1. A run stopped after writing its\n"
      "checkpoint exits with status 4.");

  return [run, options]() -> int {
    if (!run->parsed()) return -1;
    for (int k = 0; k < kSwitchCount; ++k)
      options->request.boxes[static_cast<std::size_t>(k)] = options->switches[static_cast<std::size_t>(k)] == '1';
    auto session = Session::create();
    StreamHost host(std::cout, std::cerr);
    const RunOutcome outcome = runAnalysis(*session, host, options->request);
    return finishRunCommand(outcome, options->request.checkpoint);
  };
}

}  // namespace migrastat::cli
