#pragma once
#include "run/run_host.h"

class QPlainTextEdit;
class QWidget;

namespace migrastat::app {

class ProgressBar;

// What a run sees of the window: the log pane, the progress bar, message
// boxes over the window, the event loop as the message pump, and the
// process's own standard output.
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

 private:
  QPlainTextEdit& logPane_;
  ProgressBar& progressBar_;
  QWidget& window_;
};

}  // namespace migrastat::app
