#pragma once
#include <string>
#include <vector>

#include "run/run_host.h"

namespace migrastat {

// A host that keeps everything, for tests.
class RecordingHost : public RunHost {
 public:
  std::vector<std::string> logLines;
  std::vector<std::string> messages;
  std::vector<std::string> standardOutput;
  std::vector<std::string> events;  // log: / out: / box: lines in order
  int progressMaximum = -1;
  int progressStep = -1;
  int progressPosition = 0;
  int pumps = 0;

  void appendLogLine(const std::string& line) override {
    logLines.push_back(line);
    events.push_back("log:" + line);
  }
  void resetProgress(int maximum, int step) override {
    progressMaximum = maximum;
    progressStep = step;
    progressPosition = 0;
  }
  void stepProgressBy(int count) override { progressPosition += count * progressStep; }
  void showMessage(const std::string& text) override {
    messages.push_back(text);
    events.push_back("box:" + text);
  }
  // The facts of the last failure shown (as a message too).
  RunFailureFacts failure;
  void showFailure(const std::string& text, const RunFailureFacts& facts) override {
    failure = facts;
    showMessage(text);
  }
  void processPendingMessages() override { ++pumps; }
  void writeStandardOutput(const std::string& line) override {
    standardOutput.push_back(line);
    events.push_back("out:" + line);
  }
};

}  // namespace migrastat
