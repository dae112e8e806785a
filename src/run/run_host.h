#pragma once
// The interface through which a run reaches its front end.
#include <string>

#include "run/run_failure.h"
#include "sampler/loop_progress.h"

namespace migrastat {

// The narrow interface through which a run reaches the outside world. The
// window implements it with its widgets; the command line and the tests
// implement it headlessly. The iteration loop sees it as its LoopProgress:
// the progress bar's steps, log-pane lines and the message pump.
class RunHost : public LoopProgress {
 public:
  // Progress bar: a new maximum and step, position back to 0.
  virtual void resetProgress(int maximum, int step) = 0;
  // After resetProgress, a resumed run: done of the maximum iterations were
  // done before, of which the first burnIn are the burn-in. Nothing by default.
  virtual void progressResumedAt(int /*done*/, int /*burnIn*/) {}
  // A message box with an OK button, titled with the application's title.
  virtual void showMessage(const std::string& text) = 0;
  // One line on the process's standard output.
  virtual void writeStandardOutput(const std::string& line) = 0;
  // The message of the failure that ended the run, with its kind and facts
  // (the counts of the data read, the file, the line), so that a front end
  // can explain it without reading its text or the file again. Shown as any
  // message by default.
  virtual void showFailure(const std::string& text, const RunFailureFacts& /*facts*/) { showMessage(text); }
};

}  // namespace migrastat
