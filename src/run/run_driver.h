#pragma once
#include <string>

#include "model/move_rules.h"
#include "report/output_switches.h"
#include "run/chain_observer.h"
#include "run/run_host.h"
#include "run/run_settings.h"
#include "run/session.h"
#include "sampler/moves.h"

namespace migrastat {

// What a press of the run button hands to a run: the chosen genotype file
// (empty when none was chosen) and the dialogs' texts and check marks.
struct RunRequest {
  std::string genotypeFileName;
  SettingsTexts texts;
  SwitchBoxes boxes = kInitialSwitchBoxes;
  MoveRules moveRules = MoveRules::Corrected;
  ChainEngine engine = ChainEngine::Tabulated;  // the straightforward one is for tests
  ChainObserver* observer = nullptr;  // follows the chain when set (a trace)
};

// Stopped: the host asked the run to stop (stopRequested) before its last
// iteration; the report was left as it was before the run.
enum class RunOutcome { Completed, Failed, Stopped };

extern const char* const kBannerLine;
extern const char* const kAuthorshipLine;

struct RunResults;

// One complete analysis, from the banner in the log pane to "Run is
// completed". A failure is shown through the host's message box, and so is
// the notice of a stopped run. When results is given, a completed run also
// leaves its estimates there; the chain, the report and the log are the
// same either way.
RunOutcome runAnalysis(Session& session, RunHost& host, const RunRequest& request, RunResults* results = nullptr);

}  // namespace migrastat
