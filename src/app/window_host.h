#pragma once
// The run host of the window: what a run sees of it.
#include "run/run_host.h"

class QPlainTextEdit;
class QWidget;

namespace migrastat::app {

class ProgressBar;

// What a run sees of the window: the log pane, the progress bar, message
// boxes over the window, the event loop as the message pump, the Stop
// button, and the process's own standard output.
class WindowHost : public RunHost {
 public:
  WindowHost(QPlainTextEdit& logPane, ProgressBar& progressBar, QWidget& window)
      : logPane_(logPane), progressBar_(progressBar), window_(window) {}

  void appendLogLine(const std::string& line) override;
  void resetProgress(int maximum, int step) override;
  void stepProgressBy(int count) override;
  void showMessage(const std::string& text) override;
  void processPendingMessages() override;
  void writeStandardOutput(const std::string& line) override;
  bool stopRequested() override { return stopRequested_; }

  // The Stop button: the run stops before its next iteration, as the command
  // line's does on SIGINT, and leaves the previous report. Quietly: closing
  // the window, which ends the program once the run has stopped, shows no
  // message box on the way.
  void requestStop(bool quietly = false) {
    stopRequested_ = true;
    quiet_ = quiet_ || quietly;
  }
  // A new run starts with no stop asked for.
  void clearStopRequest() { stopRequested_ = quiet_ = false; }

 private:
  QPlainTextEdit& logPane_;
  ProgressBar& progressBar_;
  QWidget& window_;
  bool stopRequested_ = false;
  bool quiet_ = false;
};

}  // namespace migrastat::app
