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

enum class RunOutcome { Completed, Failed };

extern const char* const kBannerLine;
extern const char* const kAuthorshipLine;

struct RunResults;

// One complete analysis, from the banner in the log pane to "Run is
// completed". A failure is shown through the host's message box. When
// results is given, a completed run also leaves its estimates there; the
// chain, the report and the log are the same either way.
RunOutcome runAnalysis(Session& session, RunHost& host, const RunRequest& request, RunResults* results = nullptr);

}  // namespace migrastat
