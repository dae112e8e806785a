#pragma once
#include <ostream>
#include <string>

#include "run/run_host.h"

namespace migrastat {

// A host without a window: log-pane lines and the standard-output line go to
// one stream in order, message-box texts to another.
class StreamHost : public RunHost {
 public:
  StreamHost(std::ostream& out, std::ostream& messages) : out_(out), messages_(messages) {}
  void appendLogLine(const std::string& line) override { out_ << line << '\n'; }
  void resetProgress(int, int) override {}
  void stepProgressBy(int) override {}
  void showMessage(const std::string& text) override { messages_ << text << '\n'; }
  void processPendingMessages() override {}
  void writeStandardOutput(const std::string& line) override { out_ << line << '\n'; }

 private:
  std::ostream& out_;
  std::ostream& messages_;
};

}  // namespace migrastat
