#pragma once
// The run driver: one whole analysis, from the banner to "Run is completed",
// with its checkpoints, heated chains and resume.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/genotype_reader.h"
#include "model/move_rules.h"
#include "report/output_switches.h"
#include "run/chain_observer.h"
#include "run/run_host.h"
#include "run/run_settings.h"
#include "run/session.h"
#include "sampler/coupled_chains.h"
#include "sampler/moves.h"

namespace migrastat {

// Where a run keeps its checkpoint, and when it writes one: every
// everySeconds of wall time, when it is asked to stop (a signal), and after
// stopAfter iterations, where it then stops. The window keeps none.
struct CheckpointPlan {
  std::string path;  // empty: no checkpoint
  double everySeconds = 600;
  std::int32_t stopAfter = -1;  // -1: never
};

// Metropolis-coupled chains (--heated): chains - 1 heated chains beside the
// run's own, on the ladder betas (empty: defaultBetas(chains, lambda), lambda
// 0 for defaultHeatLambda of the data), swapping every swapInterval
// iterations, on `threads` threads (0: one per chain). chains 1: a plain run.
struct HeatedPlan {
  int chains = 1;
  double lambda = 0;
  std::vector<double> betas;
  std::int32_t swapInterval = kDefaultSwapInterval;
  int threads = 0;
};

// The ladder a plan asks for (chains > 1) on data of nIndividuals x nLoci
// genotypes. Throws RunFailure for a plan no
// run can follow: fewer than 2 or more than kMaxHeatedChains chains, betas of
// another count, not starting at 1, not strictly decreasing or not above 0, a
// swap interval below 1.
HeatedLadder heatedLadder(const HeatedPlan& plan, int nIndividuals, int nLoci);

// What a press of the run button hands to a run: the chosen genotype file
// (empty when none was chosen) and the dialogs' texts and check marks.
struct RunRequest {
  std::string genotypeFileName;
  SettingsTexts texts;
  SwitchBoxes boxes = kInitialSwitchBoxes;
  MoveRules moveRules = MoveRules::Corrected;
  CheckpointPlan checkpoint;
  ChainEngine engine = ChainEngine::Tabulated;  // the straightforward one is for tests
  HeatedPlan heated;
  ChainObserver* observer = nullptr;  // follows the chain when set (a trace)
  // Tune the three windows in the burn-in (WindowTuning) and freeze them at
  // its end; without it every file the run writes is as it always was.
  bool tune = false;
  // The joint move after every jointInterval-th iteration, at every
  // temperature (0: none, and every file the run writes is as it always was).
  std::int32_t jointInterval = 0;
  // The redraw move after every redrawInterval-th iteration, at every
  // temperature (0: none, and every file the run writes is as it always was).
  std::int32_t redrawInterval = 0;
  // The allele-frequency sweep: one allele-frequency proposal at each locus
  // every iteration, at every temperature (false: one at a locus drawn, and
  // every file the run writes is as it always was).
  bool alleleSweep = false;
  // Start every temperature's allele frequencies at the populations' sample
  // frequencies (sampleFrequencyStart) instead of the random ones drawn (which
  // are still drawn, so the rest of the start is as always); false: every file
  // the run writes is as it always was. Only the start: a resume needs nothing.
  bool sampleStart = false;
  // Past the fixed capacities (--beyond-capacity): the tables take the data's
  // counts, limited only by memory; without it a run is as it always was.
  bool beyondCapacity = false;
  // The data already read into the reader's tables (a VCF or BCF read by the
  // front end), which the run takes instead of reading genotypeFileName; that
  // then names the file only. Shared by the chains of one command, each of
  // which copies what it keeps; a run lets go of its share once its own
  // tables hold the data, so that the last to do so frees them. No
  // checkpoint: a resume reads a file.
  mutable std::shared_ptr<const GenotypeFileContents> contents;
};

// Stopped: the host asked the run to stop (stopRequested) before its last
// iteration; the report was left as it was before the run. Checkpointed:
// stopped so, or after CheckpointPlan::stopAfter iterations, after writing
// the checkpoint, which resumeAnalysis goes on from; the report written so
// far is kept for it.
enum class RunOutcome { Completed, Failed, Stopped, Checkpointed };

extern const char* const kBannerLine;
extern const char* const kAuthorshipLine;

struct RunResults;

// One complete analysis, from the banner in the log pane to "Run is
// completed". A failure is shown through the host's message box, and so is
// the notice of a stopped run. When results is given, a completed run also
// leaves its estimates there; the chain, the report and the log are the
// same either way.
RunOutcome runAnalysis(Session& session, RunHost& host, const RunRequest& request, RunResults* results = nullptr);

// Goes on with the run held by the checkpoint at plan.path, writing its
// checkpoints there by the plan, and ends it as runAnalysis would have: the
// report and the log lines from the resumed iteration on are those of the
// run without a stop. A checkpoint that does not fit its genotype file or
// its report written so far is refused before any file is changed. A run
// whose checkpoint keeps a trace goes on writing it through observer
// (ChainObserver::chainResuming), after its written part is checked too.
// When results is given, a completed run leaves its estimates there, as
// runAnalysis does (the switches left empty).
RunOutcome resumeAnalysis(Session& session, RunHost& host, const CheckpointPlan& plan,
                          ChainObserver* observer = nullptr, RunResults* results = nullptr);

}  // namespace migrastat
