/*
 * Puts a run's log lines on one stream and its messages and progress on another, and keeps them
 * readable when both reach the same terminal. A run calls resetProgress, then progressResumedAt if
 * it continues earlier work, then stepProgressBy as iterations start. Log lines and messages pass
 * through the same object, so a progress line is wiped or ended before other text appears. The
 * step count, the running flag and the shown-line flag tie these calls together.
 */
#include "cli/cli_host.h"

#include "cli/run_messages.h"
#include "cli/stop_signal.h"
#include "text/written_text.h"

#ifdef _WIN32
#include "platform/system_files.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace migrastat::cli {
namespace {

// Lines on a terminal hold names, written as everywhere outside the report.
using text::writtenText;

const char kPeriodPrefix[] = "Number of iterations is: ";

// The size less one leaves out the terminating NUL; a line shorter than the prefix compares
// unequal.
bool isPeriodLine(const std::string& line) { return line.compare(0, sizeof kPeriodPrefix - 1, kPeriodPrefix) == 0; }

// H:MM:SS into text.
void formatDuration(char* text, std::size_t size, double seconds) {
  // Rounded to whole seconds before splitting, so 3725.4 gives 1:02:05; hours are not wrapped into
  // days.
  const long long s = std::llround(seconds < 0 ? 0 : seconds);
  std::snprintf(text, size, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace

int formatProgress(char* text, std::size_t size, std::int64_t done, std::int64_t total, std::int64_t burnIn,
                   double elapsedSeconds, std::int64_t doneBefore) {
  char elapsed[32], left[32] = "--:--:--", rate[32] = "--";
  formatDuration(elapsed, sizeof elapsed, elapsedSeconds);
  if (done > doneBefore && elapsedSeconds > 0) {
    // With 1200000 of 3000000 done, 1000000 of them before the resume, and 40 seconds elapsed, the
    // rate is 5000 it/s and 1800000 / 5000 = 360 seconds are left, 0:06:00.
    const double perSecond = static_cast<double>(done - doneBefore) / elapsedSeconds;
    formatDuration(left, sizeof left, static_cast<double>(total - done) / perSecond);
    std::snprintf(rate, sizeof rate, "%.0f", perSecond);
  }
  const double percent = total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0;
  const int n = std::snprintf(text, size, "%lld/%lld iterations  %5.1f%%  %s  elapsed %s  left %s  %s it/s",
                              static_cast<long long>(done), static_cast<long long>(total), percent,
                              done < burnIn && done < total ? "burn-in " : "sampling", elapsed, left, rate);
  // snprintf returns the length the full text would have had; a cut text counts as size - 1, so
  // callers writing n characters stay inside the buffer.
  return n < 0 ? 0 : (static_cast<std::size_t>(n) < size ? n : static_cast<int>(size) - 1);
}

CliHost::CliHost(std::ostream& out, std::ostream& err, ProgressDisplay display, bool quiet, std::int64_t burnIn,
                 int width)
    : out_(out), err_(err), display_(display), quiet_(quiet), burnIn_(burnIn), width_(width) {}

void CliHost::writeLine(const std::string& line) {
  // A line on the terminal goes above the progress line, which is drawn again.
  if (lineShown_) err_ << "\r\033[K" << std::flush;
  if (!outputLost_) {
    out_ << writtenText(line) << '\n';
    noteLostOutput(out_, err_, outputLost_);
  }
  // The log line must leave its buffer before the progress line is drawn again, or it would land
  // on top of it.
  if (lineShown_) {
    out_.flush();
    show(Clock::now(), false);
  }
}

void CliHost::appendLogLine(const std::string& line) {
  // Period lines are handled before the end-of-loop test, so one logged during the last iteration
  // does not end the progress early.
  if (isPeriodLine(line)) {
    if (!quiet_) writeLine(line);
    return;
  }
  // The first other line after the last iteration: the loop has ended.
  if (running_ && steps_ >= total_) finishProgress();
  writeLine(line);
}

void CliHost::writeStandardOutput(const std::string& line) { writeLine(line); }

void CliHost::showMessage(const std::string& text) {
  finishProgress();
  lastMessage_ = text;
  // Log lines still buffered come out before the message, which keeps their order where both
  // streams share a destination.
  out_.flush();
  heldBack_ = false;
  err_ << writtenText(text) << '\n' << std::flush;
}

void CliHost::showFailure(const std::string& text, const RunFailureFacts& facts) {
  facts_ = facts;
  if (!causeGoesFirst(facts)) {
    showMessage(text);
    return;
  }
  // Said after its cause.
  finishProgress();
  // Nothing is written to err here: the text stays in lastMessage_, with heldBack_ telling the
  // caller that it is still to be said.
  lastMessage_ = text;
  out_.flush();
  heldBack_ = true;
}

void CliHost::resetProgress(int maximum, int) {
  total_ = maximum;
  steps_ = 0;
  doneBefore_ = 0;
  running_ = false;
  nextTenth_ = 1;
}

// Must follow resetProgress, which clears these fields. Tenths already passed are skipped: 1250 of
// 3000 moves nextTenth_ to 5, so the next tenth reported is the half.
void CliHost::progressResumedAt(int done, int burnIn) {
  steps_ = doneBefore_ = done;
  burnIn_ = burnIn;
  while (nextTenth_ < 10 && done * std::int64_t{10} >= total_ * nextTenth_) ++nextTenth_;
}

void CliHost::stepProgressBy(int count) {
  steps_ += count;
  if (display_ == ProgressDisplay::None) return;
  if (!running_) {
    // The clock starts at the first step, so time spent before the loop does not lower the rate.
    running_ = true;
    start_ = lastShown_ = Clock::now();
    if (display_ == ProgressDisplay::Redrawn) show(start_, false);
    return;
  }
  if (steps_ % 16 != 0) return;  // the clock is read every 16 iterations
  const Clock::time_point now = Clock::now();
  // Steps count started iterations, so one fewer is done. With a total of 3000 and single steps,
  // the first tenth shows at step 304, the first multiple of 16 with at least 300 done.
  const std::int64_t done = steps_ - 1;
  if (display_ == ProgressDisplay::Redrawn) {
    if (now - lastShown_ >= std::chrono::milliseconds(250)) show(now, false);
  } else if ((nextTenth_ < 10 && done * 10 >= total_ * nextTenth_) || now - lastShown_ >= std::chrono::seconds(60)) {
    while (nextTenth_ < 10 && done * 10 >= total_ * nextTenth_) ++nextTenth_;
    show(now, false);
  }
}

void CliHost::finishProgress() {
  // A second call does nothing, so every path that might end the loop can call this.
  if (!running_) return;
  running_ = false;
  if (display_ != ProgressDisplay::None) show(Clock::now(), true);
}

void CliHost::show(Clock::time_point now, bool final) {
  lastShown_ = now;
  // During the loop the iteration just started is not done yet.
  const std::int64_t done = final && steps_ >= total_ ? total_ : steps_ - 1;
  int n = formatProgress(text_, sizeof text_, done, total_, burnIn_,
                         std::chrono::duration<double>(now - start_).count(), doneBefore_);
  if (display_ == ProgressDisplay::Redrawn) {
    // Filling the last column could wrap the line, and the carriage return would then reach only
    // its last row.
    if (width_ > 1 && n > width_ - 1) n = width_ - 1;
    err_ << '\r';
    err_.write(text_, n);
    err_ << "\033[K";
    if (final) err_ << '\n';
    lineShown_ = !final;
  } else {
    err_ << "progress: ";
    err_.write(text_, n);
    err_ << '\n';
  }
  err_.flush();
}

bool CliHost::stopRequested() { return stopSignalled(); }

bool noteLostOutput(const std::ostream& out, std::ostream& err, bool& lost) {
  if (lost || out.good()) return lost;
  // Saved before writing to err can change it, so this function belongs right after the write it
  // checks.
  const int error = errno;
  lost = true;
  err << "Can't write standard output: " << std::strerror(error != 0 ? error : EIO)
      << "; the log lines stop here, the run goes on." << std::endl;
  return true;
}

ProgressOnStandardError progressOnStandardError(bool plainLinesAsked) {
#ifdef _WIN32
  const bool terminal = platform::standardErrorIsTerminal();
  const int width = terminal ? platform::standardErrorColumns() : 0;
#else
  const bool terminal = ::isatty(STDERR_FILENO);
  winsize size{};
  // A terminal whose size cannot be read gives width 0, which leaves the line uncut.
  const int width = terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
#endif
  const ProgressDisplay display = terminal          ? ProgressDisplay::Redrawn
                                  : plainLinesAsked ? ProgressDisplay::Periodic
                                                    : ProgressDisplay::None;
  return {display, width};
}

}  // namespace migrastat::cli
