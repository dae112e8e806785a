#pragma once
#include <csignal>
#include <ostream>
#include <string>

#include "run/run_host.h"

namespace migrastat {

// A host without a window: log-pane lines and the standard-output line go to
// one stream in order, message-box texts to another. A run stops before its
// next iteration once *stop is non-zero (a flag that a signal handler sets).
class StreamHost : public RunHost {
 public:
  StreamHost(std::ostream& out, std::ostream& messages, const volatile std::sig_atomic_t* stop = nullptr)
      : out_(out), messages_(messages), stop_(stop) {}
  void appendLogLine(const std::string& line) override { out_ << line << '\n'; }
  void resetProgress(int, int) override {}
  void stepProgressBy(int) override {}
  void showMessage(const std::string& text) override { messages_ << text << '\n'; }
  void processPendingMessages() override {}
  void writeStandardOutput(const std::string& line) override { out_ << line << '\n'; }
  bool stopRequested() override { return stop_ && *stop_ != 0; }

 private:
  std::ostream& out_;
  std::ostream& messages_;
  const volatile std::sig_atomic_t* stop_;
};

}  // namespace migrastat
