#pragma once
// The command line's run host: log lines on standard output, messages and
// the progress on standard error.
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/run_messages.h"
#include "run/run_host.h"

namespace migrastat::cli {

// How the iterations' progress is shown on standard error.
enum class ProgressDisplay {
  None,      // nothing beyond the log lines
  Redrawn,   // one line that redraws itself (a terminal)
  Periodic,  // plain lines, every tenth of the run and at least once a minute
};

// How standard error shows the progress: redrawn on a terminal (cut to its
// width), plain periodic lines when asked for, else not at all.
struct ProgressOnStandardError {
  ProgressDisplay display;
  int width;  // 0 when not a terminal
};
ProgressOnStandardError progressOnStandardError(bool plainLinesAsked);

// The command line's run host: log lines on out, the run's messages and the
// progress on err. With quiet, the per-period "Number of iterations is" lines
// are left out of out; every other line stays.
class CliHost : public RunHost {
 public:
  // A redrawn line is cut to width - 1 characters, so that it never wraps
  // (width 0: not cut).
  CliHost(std::ostream& out, std::ostream& err, ProgressDisplay display, bool quiet, std::int64_t burnIn,
          int width = 0);

  void appendLogLine(const std::string& line) override;
  void resetProgress(int maximum, int step) override;
  void progressResumedAt(int done, int burnIn) override;
  void stepProgressBy(int count) override;
  void showMessage(const std::string& text) override;
  void processPendingMessages() override {}
  void writeStandardOutput(const std::string& line) override;
  // SIGINT, SIGTERM or SIGHUP arrived (catchStopSignals).
  bool stopRequested() override;
  void showFailure(const std::string& text, const RunFailureFacts& facts) override;

  // Ends a progress line still shown (a run that ended inside its loop).
  void finishProgress();
  // The text of the run's last message ("" when there was none).
  const std::string& lastMessage() const { return lastMessage_; }
  // The last message was held back, to follow its cause (causeGoesFirst).
  bool messageHeldBack() const { return heldBack_; }
  // The kind and facts of the failure that ended the run (Unclassified
  // when none did).
  const RunFailureFacts& failureFacts() const { return facts_; }
  // Standard output could not be written (a closed pipe, a full disk): the
  // log lines stopped there, said once on err; the run went on.
  bool outputLost() const { return outputLost_; }

 private:
  using Clock = std::chrono::steady_clock;
  void writeLine(const std::string& line);
  void show(Clock::time_point now, bool final);

  std::ostream& out_;
  std::ostream& err_;
  ProgressDisplay display_;
  bool quiet_;
  std::int64_t burnIn_;
  int width_;
  std::int64_t total_ = 0;
  std::int64_t doneBefore_ = 0;  // iterations done before a resume
  std::int64_t steps_ = 0;       // iterations started
  bool running_ = false;         // between the first step and the end of the loop
  bool lineShown_ = false;       // a redrawn line is on the terminal
  int nextTenth_ = 1;
  Clock::time_point start_{};
  Clock::time_point lastShown_{};
  char text_[160] = {};
  std::string lastMessage_;
  bool heldBack_ = false;
  RunFailureFacts facts_;
  bool outputLost_ = false;
};

// Says on err, once (lost is the flag), that out could not be written and
// the run goes on without its log lines; true when out is lost.
bool noteLostOutput(const std::ostream& out, std::ostream& err, bool& lost);

// The progress text: "1200000/3000000 iterations  40.0%  burn-in  elapsed
// 0:03:00  left 0:04:30  6667 it/s". The time left and the rate are dashes
// until an iteration has finished. Returns the length written into text.
// doneBefore: the iterations done before elapsedSeconds began (a resumed
// run), which the rate leaves out.
int formatProgress(char* text, std::size_t size, std::int64_t done, std::int64_t total, std::int64_t burnIn,
                   double elapsedSeconds, std::int64_t doneBefore = 0);

}  // namespace migrastat::cli
