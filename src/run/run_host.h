#pragma once
// The interface through which a run reaches its front end.
#include <string>

#include "data/genotype_reader.h"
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
  // The data read exceed a capacity: told just before the run fails with
  // its message, so that a front end can explain it with the counts of what
  // was read. Nothing by default.
  virtual void capacityExceeded(const CapacityExcess&) {}
  // The data read hold fewer than two populations (0: no genotype line at
  // all): told just before the run fails. Nothing by default.
  virtual void tooFewPopulations(int /*populations*/) {}
  // The report could not be created, for the system's error (errno; 0 when
  // refused before trying): told just before the run fails.
  virtual void reportNotCreated(int /*error*/) {}
};

}  // namespace migrastat
