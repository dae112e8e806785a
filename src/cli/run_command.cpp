
/*
 * Registers the run subcommand and carries an analysis through: settings and file names are
 * checked, foreign formats converted, one chain or several run, then tables, answer and exit
 * status produced. Registration only binds options to a shared RunOptions; the runner it returns
 * works on them after the parse. The runner keeps two requests: the one as given, for messages and
 * names, and a copy with the converted data, which is what runs. With --chains the work passes to
 * runChains and the runner ends there; otherwise it holds the lock, trace, host and session
 * itself.
 */
#include <iostream>
#include <string>

#include "checkpoint/run_checkpoint.h"
#include "cli/chain_runs.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/import_options.h"
#include "cli/results_output.h"
#include "cli/run_messages.h"
#include "cli/stop_signal.h"
#include "data/genotype_file.h"
#include "results/results_file.h"
#include "run/run_driver.h"
#include "run/text_conversion.h"
#include "text/written_text.h"

namespace migrastat::cli {
namespace {

// Filled by the parser and read by the runner. A chains.chains of 0 is what the runner takes as a
// single run; --chains itself accepts only 1 and above.
struct RunOptions {
  RunRequest request;
  // Character k + 1 sets box k: here boxes 0 to 4, 7, 8 and 11 are on, and 5, 6, 9 and 10 are off.
  // The text needs kSwitchCount characters, since the runner indexes it that far and the validator
  // tests only a value given by the user.
  std::string switches = "111110011001";
  formats::ConvertOptions import;
  bool strict = false;
  bool progress = false;
  bool quiet = false;
  ChainOptions chains;
  std::string resultsPath;
  bool converge = false;
};

// The joint moves of --converge: one after every 10th iteration; its redraw
// moves one after every 50th.
constexpr std::int32_t kConvergeJointInterval = 10;
constexpr std::int32_t kConvergeRedrawInterval = 50;

// --converge: the settings under which independent chains agree best, each
// filled in only where the command line does not give it.
void applyConvergePreset(const CLI::App& run, RunOptions& options) {
  // Has to run before the settings are checked, so that the checks see the filled-in values. What
  // counts is whether an option was given, not its value: --converge --burn-in 500000 keeps 500000
  // beside the 10000000 iterations.
  SettingsTexts& t = options.request.texts;
  const auto fill = [&run](const char* name, std::string& text, const char* value) {
    if (run.count(name) == 0) text = value;
  };
  // With these three texts each chain samples the multiples of 2000 from 2002000 to 9998000, which
  // makes 3999 samples.
  fill("--iterations", t.iterations, "10000000");
  fill("--burn-in", t.burnIn, "2000000");
  fill("--sampling-frequency", t.samplingFrequency, "2000");
  // Four chains, each with three heated ones beside its cold one, make sixteen in all when neither
  // option is given. The 4 also sends the runner down its path for several chains.
  if (run.count("--chains") == 0) options.chains.chains = 4;
  if (run.count("--heated") == 0) options.request.heated.chains = 4;
  options.request.tune = true;
  if (run.count("--joint-every") == 0) options.request.jointInterval = kConvergeJointInterval;
  if (run.count("--redraw-every") == 0) options.request.redrawInterval = kConvergeRedrawInterval;
  options.request.sampleStart = true;
}

// The padding keeps the captions in one column: a number of one digit (k below 9) is followed by
// three spaces and one of two digits by two, so each caption starts after six characters. The last
// line gets no line break.
std::string switchesHelp() {
  std::string text = "Report sections: twelve characters 0/1, one per output check box in this order:\n";
  for (int k = 0; k < kSwitchCount; ++k)
    text += "  " + std::to_string(k + 1) + (k < 9 ? "   " : "  ") + kSwitchCaptions[static_cast<std::size_t>(k)] +
            (k + 1 < kSwitchCount ? "\n" : "");
  return text;
}

}  // namespace

// Binds the options to one shared RunOptions and returns the runner, which holds that object by
// shared pointer because CLI11 writes through references to it after this function has returned.
// An option that others need or exclude is registered before them or before the call that ties
// them, since its pointer is used there.
CommandRunner addRunCommand(CLI::App& app) {
  auto options = std::make_shared<RunOptions>();
  CLI::App* run = app.add_subcommand("run", "Analyse a genotype file and write the report");
  // The settings stay texts here. A text such as 3e6 therefore gets past the parser and is refused
  // in the runner, by settingsSyntaxError.
  SettingsTexts& t = options->request.texts;
  run->add_option("GENOTYPE_FILE", options->request.genotypeFileName, "Genotype file to analyse")->required();
  run->add_option("--seed", t.seed, "Random seed (should be a positive integer)")->capture_default_str();
  run->add_option("--iterations", t.iterations, "Number of iterations (should be above the burn-in)")
      ->capture_default_str();
  run->add_option("--sampling-frequency", t.samplingFrequency,
                  "Sampling frequency: after the burn-in, every iteration that is a multiple of it is sampled")
      ->capture_default_str();
  run->add_option("--burn-in", t.burnIn, "Length of the burn-in (should be below the iterations)")
      ->capture_default_str();
  run->add_option("--delta-p", t.deltap, "Delta value for allele frequency (should be between 0 and 1)")
      ->capture_default_str();
  run->add_option("--delta-m", t.deltam, "Delta value for migration rate (should be between 0 and 1)")
      ->capture_default_str();
  run->add_option("--delta-f", t.deltaF, "Delta value for F, the level of inbreeding (should be between 0 and 1)")
      ->capture_default_str();
  run->add_option("--output", t.reportPath, "Name of the output file (the report)")->capture_default_str();
  run->add_option("--switches", options->switches, switchesHelp())
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            // The length test keeps the runner's loop over kSwitchCount characters within the
            // text.
            if (value.size() != kSwitchCount || value.find_first_not_of("01") != std::string::npos)
              return "must be twelve characters, each 0 or 1";
            return {};
          },
          "BITS", "switches"));
  run->add_flag_function(
      "--uncorrected-moves", [options](std::int64_t) { options->request.moveRules = MoveRules::AsFirstPublished; },
      "Run the allele-frequency, missing-genotype and migration-rate moves as first published,\n"
      "to reproduce results of earlier versions. By default those moves carry corrections\n"
      "without which the chain does not sample the model's posterior (the missing-genotype\n"
      "proposal ratio, the Jacobians of the rescaling moves, and rejection instead of redrawing\n"
      "out-of-range proposals); the no-information line of the migration rates follows the choice.");
  // By the rule in the help, a rate of 0.5 in batch 1 multiplies a delta by exp(0.6), about 1.82,
  // so 0.15 becomes about 0.273; in batch 100 the same rate gives only exp(0.06), about 1.06.
  // Deltas that went on following the chain's past during sampling could bend the distribution it
  // samples, hence the freeze.
  run->add_flag("--tune", options->request.tune,
                "Tune --delta-p, --delta-f and --delta-m during the burn-in towards an acceptance rate of\n"
                "30% (after batch b of 1000 iterations each delta times exp(3 (rate - 0.3) / sqrt(b))), starting\n"
                "from the values given, then freeze them, rounded to three digits, for the sampled\n"
                "iterations; the deltas reached go to the log, the end of the report and --results");
  addImportOptions(*run, "--format", options->import);
  // Acts at two places in the runner: on the warnings about the settings, and again on those about
  // the file once it has been read.
  run->add_flag("--strict", options->strict,
                "Refuse to run (exit status 2) when a setting draws a warning, instead of running anyway");
  run->add_flag("--progress", options->progress,
                "Show the progress on standard error also when it is not a terminal: plain lines, every\n"
                "tenth of the iterations and at least once a minute");
  run->add_flag("--quiet", options->quiet,
                "Leave the per-period \"Number of iterations is\" lines out of standard output (the answer\n"
                "at the end stays)");
  run->add_option("--trace", options->chains.tracePath,
                  "Write every sampled state to this trace file (tab-separated, for MCMC trace\n"
                  "viewers and the diagnose subcommand); with --chains, the name the per-chain traces\n"
                  "are made from");
  // The range starts at 1, which leaves 0 to mean a single run. Even --chains 1 takes the path for
  // several chains. As an example of the names, --seed 10 --chains 3 --output study.txt gives the
  // reports study.seed10.txt, study.seed11.txt and study.seed12.txt.
  CLI::Option* chains =
      run->add_option("--chains", options->chains.chains,
                      "Run this many chains, with the seeds --seed, --seed + 1, ..., side by side: each\n"
                      "is the single run of its seed, with its report REPORT.seedS.EXT, its trace\n"
                      "REPORT.seedS.trace.log (TRACE.seedS.EXT with --trace) and its tables\n"
                      "PREFIX.seedS.migration.tsv and .assignments.tsv; then the summary of the traces (as\n"
                      "diagnose) on standard output and in REPORT.summary.txt, .tsv and .json, and the\n"
                      "chains pooled into PREFIX.pooled.json, .pooled.migration.tsv and .pooled.assignments.tsv")
          ->check(CLI::Range(1, 10000));
  run->add_option("--threads", options->chains.threads,
                  "Threads for --chains (default: as many as the machine has, at most the chains)")
      ->check(CLI::Range(1, 1024))
      ->needs(chains);
  HeatedPlan& heated = options->request.heated;
  // At least 2, as one of the H is the cold chain. With H = 4 and L = 0.1 the inverse temperatures
  // are 1, 0.909, 0.833 and 0.769.
  CLI::Option* heatedOption =
      run->add_option("--heated", heated.chains,
                      "Run this many Metropolis-coupled chains of the data: the run's own (cold) chain and\n"
                      "H - 1 heated ones at inverse temperatures 1/(1 + L k), k = 1..H-1 (L: --heat-lambda),\n"
                      "each with its own generator, on threads of their own; a swap of the states of two\n"
                      "adjacent temperatures is proposed every --swap-interval iterations. Only the cold\n"
                      "chain is reported; the log ends with the swaps accepted. With --chains, every chain\n"
                      "gets its own H - 1 heated ones")
          ->check(CLI::Range(2, kMaxHeatedChains));
  // The default depends on the size of the data, so the help gives its formula and no captured
  // value: 100 individuals at 16 loci give 4 / sqrt(1600) = 0.1. An L of 0 is refused; it would
  // put all the chains at the same temperature.
  run->add_option("--heat-lambda", heated.lambda,
                  "L of the inverse temperatures 1/(1 + L k) of --heated: larger heats more, and fewer\n"
                  "swaps are accepted (default: 4 / sqrt(individuals x loci))")
      ->check(CLI::PositiveNumber)
      ->needs(heatedOption);
  run->add_option("--swap-interval", heated.swapInterval, "Iterations between two swap proposals of --heated")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000000))
      ->needs(heatedOption);
  run->add_option("--joint-every", options->request.jointInterval,
                  "Propose a joint move after every N-th iteration (at every temperature of --heated):\n"
                  "the individuals of one population that descend from another become its\n"
                  "non-migrants, with its frequencies, F and rates, or the reverse, in one\n"
                  "Metropolis-Hastings step (docs/model.md); it leaves the modes in which a\n"
                  "population's non-migration rate is held at its bound of 2/3")
      ->check(CLI::Range(1, 1000000000));
  run->add_option("--redraw-every", options->request.redrawInterval,
                  "Propose a redraw move after every N-th iteration (at every temperature of --heated):\n"
                  "the ancestries of all the individuals of one population, its frequencies and its\n"
                  "rates drawn afresh together, given the rest, in one Metropolis-Hastings step\n"
                  "(docs/model.md); it switches a population between explaining its individuals by\n"
                  "its own frequencies and by those of several others")
      ->check(CLI::Range(1, 1000000000));
  run->add_flag("--allele-sweep", options->request.alleleSweep,
                "Make one allele-frequency proposal at each locus every iteration (population and\n"
                "allele drawn as always) instead of one at a locus drawn: on many loci each frequency\n"
                "is then updated every few iterations, not every few thousand. 'resume' keeps it");
  // The added half keeps an allele not seen in a population from starting at frequency 0: counts
  // of 3, 1 and 0 become 3.5, 1.5 and 0.5 out of 5.5, or 0.636, 0.273 and 0.091.
  run->add_flag("--sample-start", options->request.sampleStart,
                "Start each population's allele frequencies (at every temperature of --heated) at its\n"
                "sample frequencies, the alleles of its individuals' observed genotypes with a half\n"
                "added to each count, instead of at random ones; the rest of the start is drawn as\n"
                "always. A start changes no posterior, only how far a chain has to go to reach it");
  // The runner also raises the byte limit of the import when this is set, so the larger size holds
  // for a file that is converted first.
  run->add_flag("--beyond-capacity", options->request.beyondCapacity,
                "Take data past the fixed capacities (5999 individuals, 19 populations, 34 loci, 40\n"
                "alleles at a locus): the tables are sized to the data's counts, limited only by\n"
                "memory, and the genotype file to 16 GiB (docs/large-data.md); without it such\n"
                "data are refused. 'resume' keeps it");
  CLI::Option* results =
      run->add_option("--results", options->resultsPath,
                      "Also write the estimates as a JSON results file NAME.json (for plot), and make the output\n"
                      "prefix NAME: the tables go beside it (NAME.migration.tsv, NAME.assignments.tsv); with\n"
                      "--chains, one per chain (NAME.seedS.json) and the pooled NAME.pooled.json");
  CLI::Option* checkpoint =
      run->add_option("--checkpoint", options->request.checkpoint.path,
                      "Keep the whole state of the run in this file, written anew every --checkpoint-every\n"
                      "seconds and when the run is stopped by SIGINT, SIGTERM or SIGHUP, and exit with\n"
                      "status 4 after such a stop: 'migrastat-cli resume' goes on from it, with the report\n"
                      "and the --trace. Removed when the run completes");
  // Shared with resume, where the checkpoint is a positional argument, so the tie to --checkpoint
  // is added here. It has to follow this call, because get_option throws for a name that is not
  // registered.
  addCheckpointTimingOptions(*run, options->request.checkpoint);
  run->get_option("--checkpoint-every")->needs(checkpoint);
  run->get_option("--stop-after")->needs(checkpoint);
  // The results are written by the process that runs the chain from its
  // start; a resumed run writes its report and its trace.
  checkpoint->excludes(chains)->excludes(results);
  CLI::Option* converge =
      run->add_flag("--converge", options->converge,
                    "What makes independent chains agree best, in one option: --chains 4 --heated 4 --tune\n"
                    "--joint-every 10 --redraw-every 50 --sample-start --iterations 10000000 --burn-in 2000000\n"
                    "--sampling-frequency 2000; any of these given as well keeps its own value. The summary at\n"
                    "the end says whether the chains agree");
  // The preset sets the number of chains only after the parse, when the exclusion between
  // --checkpoint and --chains has already been tested; this line refuses the pair in time.
  converge->excludes(checkpoint);
  run->footer(
      "GENOTYPE_FILE may be in any of the formats below; a file not in the program's own format is\n"
      "converted first (as convert writes it) and the run is exactly the run on the converted file\n"
      "(a VCF or BCF is read straight into the run's data, which are those of the converted file).\n\n" +
      formatsHelp() +
      "\n\n"
      "Option values are the texts of the program settings dialog and are converted the way a run\n"
      "converts them. Settings that cannot give estimates or are almost surely mistakes (a burn-in\n"
      "not below the iterations, no iterations, no sampled iteration, a delta outside its range, a\n"
      "seed of 0 or below), and a STRUCTURE file whose loci look like other columns (a single\n"
      "allele everywhere, only 0 and 1 as population flags), draw a warning on standard error\n"
      "before the run, which still runs unless --strict is given. On a terminal, standard error\n"
      "shows one progress line with the time left. A failure prints the run's message on standard\n"
      "error, then the cause and what to do on the next line.\n\n"
      "Standard output carries the log lines of the run, then, after \"Run is completed\", its\n"
      "answer: the report, the files beside it, the migration matrix (mean and 95% interval, rows\n"
      "from, columns into, wrapped to 100 columns) with the non-migrant rates at the bound 2/3\n"
      "marked, and the verdict: a single run cannot show convergence; with --chains, the summary's\n"
      "(\"converged\" or \"NOT CONVERGED: ...\") over the chains pooled. Every run writes the\n"
      "migration matrix and the individual assignments as tables PREFIX.migration.tsv and\n"
      "PREFIX.assignments.tsv, where the output prefix PREFIX is the --results name without .json,\n"
      "else the report's name without its extension (study.txt: study).\n\n" +
      std::string(kExitStatusHelp));

  // The order matters: preset, syntax, warnings and file names come before the conversion, so a
  // command refused for its settings has converted nothing. The lock and the trace come after it,
  // and only for a single run.
  return [run, options]() -> int {
    if (!run->parsed()) return -1;
    if (options->converge) applyConvergePreset(*run, *options);
    for (int k = 0; k < kSwitchCount; ++k)
      options->request.boxes[static_cast<std::size_t>(k)] = options->switches[static_cast<std::size_t>(k)] == '1';
    const RunRequest& request = options->request;
    // A value of the wrong syntax is a usage error: nothing runs.
    if (const std::string error = settingsSyntaxError(request.texts); !error.empty()) {
      std::cerr << error << "\nRun with --help for more information.\n";
      return kExitUsage;
    }
    std::vector<std::string> warnings = settingsWarnings(request.texts);
    if (const auto warning = checkpointTimingWarning(request.checkpoint)) warnings.push_back(*warning);
    // The whole list is printed before --strict ends the command, so that one try shows the
    // warnings together.
    for (const std::string& warning : warnings)
      std::cerr << (options->strict ? "refused (--strict): " : "warning: ") << warning << '\n';
    if (options->strict && !warnings.empty()) return kExitUsage;
    catchStopSignals();
    const std::string& resultsPath = options->resultsPath;
    // Tested here for a single run only; with --chains the file names carry seeds, and runChains
    // is given the path instead.
    if (!resultsPath.empty() && options->chains.chains == 0)
      if (const std::string problem = resultsPathProblem(resultsPath, request, options->chains.tracePath);
          !problem.empty()) {
        std::cerr << problem << '\n';
        return kExitFailure;
      }
    // The tables beside the report, named from the output prefix.
    const std::string prefix = outputPrefix(resultsPath, request.texts.reportPath);
    if (options->chains.chains == 0)
      if (const std::string problem =
              tablesNameProblem(tablesBase(resultsPath, prefix), request, options->chains.tracePath);
          !problem.empty()) {
        std::cerr << problem << '\n';
        return kExitUsage;
      }
    // A file in one of the field's formats runs as its converted copy; a VCF
    // or BCF is read straight into the reader's tables, which the run takes.
    RunRequest imported = request;
    if (request.beyondCapacity) options->import.byteLimit = kBeyondCapacityFileByteLimit;
    options->import.readVcfDirectly = true;
    auto converted = convertForRun(imported.genotypeFileName, request.texts.reportPath, options->import);
    if (!converted) return kExitFailure;
    imported.contents = converted->takeContents();
    // A STRUCTURE file whose loci look like columns of another kind was
    // probably read with the wrong layout options.
    for (const std::string& warning : converted->warnings())
      std::cerr << (options->strict ? "refused (--strict): " : "warning: ")
                << text::writtenText(request.genotypeFileName + ": " + warning) << '\n';
    // A second gate for --strict, as these warnings exist only once the file has been read.
    if (options->strict && !converted->warnings().empty()) return kExitUsage;
    if (converted->converted() && !request.checkpoint.path.empty()) {
      // The converted copy goes with this process; a resume needs the file itself.
      std::cerr << request.genotypeFileName
                << ": a run with --checkpoint needs a file in the program's own "
                   "format; convert it first (migrastat-cli convert) and run the converted file\n";
      return kExitUsage;
    }
    // No lock is needed on this path, since --checkpoint excludes both --chains and --converge.
    // The three values are copied over because RunOptions keeps them outside ChainOptions.
    if (options->chains.chains > 0) {
      options->chains.quiet = options->quiet;
      options->chains.inputName = request.genotypeFileName;
      options->chains.resultsPath = resultsPath;
      return runChains(imported, options->chains, std::cout, std::cerr);
    }
    // One process at a time on a checkpoint and its files; the hold outlasts the trace.
    CheckpointLock lock;
    // Taken ahead of trace.open, so that a second process on the same checkpoint ends before it
    // reaches the trace file. The lock is declared before the trace because C++ destroys locals in
    // reverse order.
    if (!request.checkpoint.path.empty() && lock.acquire(request.checkpoint.path) == CheckpointLock::Outcome::InUse) {
      std::cerr << lock.inUseMessage(request.checkpoint.path) << '\n';
      return kExitFailure;
    }
    SingleTrace trace;
    if (!options->chains.tracePath.empty()) {
      if (const int status = trace.open(request, options->chains.tracePath, std::cerr)) return status;
      // request refers to options->request and so sees this at once; imported was copied earlier
      // and is handed the observer below. Without that step the chain would run with no trace.
      options->request.observer = &trace;
    }

    const ProgressOnStandardError progress = progressOnStandardError(options->progress);
    CliHost host(std::cout, std::cerr, progress.display, options->quiet, parseInteger(request.texts.burnIn).value_or(0),
                 progress.width);
    imported.observer = request.observer;
    auto session = Session::create();
    RunResults results;
    const RunOutcome outcome = runAnalysis(*session, host, imported, &results);
    results.genotypeFile = request.genotypeFileName;  // the file as given, not a converted copy
    host.finishProgress();
    std::cout.flush();
    // Leaves before trace.finish and the tables: resume writes on in the trace, and makes the
    // tables when the run completes.
    if (outcome == RunOutcome::Checkpointed) return finishRunCommand(outcome, request.checkpoint);
    // Called also when no trace was opened. Unlike in resume, a trace that could not be finished
    // does not hold back the tables and the answer; it only turns the exit status into a failure.
    const bool traceWritten = trace.finish(outcome == RunOutcome::Completed, std::cerr);
    if (outcome == RunOutcome::Completed) {
      // The same call as in the check of the tables' names, so the names tested are the names
      // written.
      const std::string base = tablesBase(resultsPath, prefix);
      // Without --results only the tables are written. An empty text means success; on an error
      // the answer below gets empty names, so it does not point to files that may not be there.
      const std::string error =
          resultsPath.empty() ? results::writeTableFiles(base, results) : results::writeResultsFiles(base, results);
      if (!error.empty()) std::cerr << error << '\n';
      // The answer after the log lines, unless standard output is lost.
      bool lostAnswer = false;
      if (!host.outputLost()) {
        writeRunAnswer(std::cout, results, request.texts.reportPath, error.empty() ? resultsPath : std::string(),
                       error.empty() ? base : std::string());
        lostAnswer = answerLost(std::cout, std::cerr);
      }
      // Log lines lost on the way (said when it happened) fail the command, not the run.
      return traceWritten && error.empty() && !host.outputLost() && !lostAnswer ? kExitSuccess : kExitFailure;
    }
    if (outcome == RunOutcome::Stopped) return kExitStopped;
    // Only a failed run gets this far. The cause is empty for an unclassified failure, and a
    // message that the host held back is printed after the cause.
    const std::string cause = failureCause(host.failureFacts(), request);
    if (!cause.empty()) std::cerr << text::writtenText(cause) << '\n';
    if (host.messageHeldBack()) std::cerr << text::writtenText(host.lastMessage()) << '\n';
    return kExitFailure;
  };
}

}  // namespace migrastat::cli
