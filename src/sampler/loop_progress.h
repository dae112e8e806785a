#pragma once
// What the iteration loop needs of whoever shows its progress.
#include <string>

namespace migrastat {

// What the iteration loop needs of whoever shows its progress: the progress
// bar, the log pane's iteration lines and the window's message pump. The run
// host implements it.
class LoopProgress {
 public:
  virtual ~LoopProgress() = default;
  // Progress bar: advance the position by count steps.
  virtual void stepProgressBy(int count) = 0;
  // One new line at the end of the log pane.
  virtual void appendLogLine(const std::string& line) = 0;
  // Let the window handle its pending messages.
  virtual void processPendingMessages() = 0;
  // Whether the run is asked to stop (a signal to the command line); asked
  // before every iteration. A stopped run ends without its report.
  virtual bool stopRequested() { return false; }
};

}  // namespace migrastat
