#pragma once
#include <string>

namespace migrastat {

// The narrow interface through which a run reaches the outside world. The
// window implements it with its widgets; the command line and the tests
// implement it headlessly.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // One new line at the end of the log pane.
  virtual void appendLogLine(const std::string& line) = 0;
  // Progress bar: a new maximum and step, position back to 0.
  virtual void resetProgress(int maximum, int step) = 0;
  // Progress bar: advance the position by count steps.
  virtual void stepProgressBy(int count) = 0;
  // A message box with an OK button, titled with the application's title.
  virtual void showMessage(const std::string& text) = 0;
  // Let the window handle its pending messages.
  virtual void processPendingMessages() = 0;
  // One line on the process's standard output.
  virtual void writeStandardOutput(const std::string& line) = 0;
};

}  // namespace migrastat
