/*
 * Adapts a chain's three proposal windows from its acceptance counts while the burn-in lasts, then
 * rounds and freezes them. afterIteration is the way in: it calls adapt, which works on state_,
 * and copies the resulting windows into the caller's current ones. Calls must come once per
 * iteration and in order, since batches are recognised by the iteration number and measured from
 * the totals saved at the end of the batch before.
 */
#include "sampler/window_tuning.h"

#include <charconv>
#include <cmath>

namespace migrastat {
namespace {

// Written as a negated comparison so that a NaN, too, ends at kMinDelta.
double clampedWindow(double delta) {
  if (!(delta >= WindowTuning::kMinDelta)) return WindowTuning::kMinDelta;
  return delta > 1 ? 1.0 : delta;
}

// The shortest text of delta at three significant digits.
char* appendWindow(char* at, char* end, double delta) {
  return std::to_chars(at, end, delta, std::chars_format::general, 3).ptr;
}

}  // namespace

double roundedWindow(double delta) {
  char text[32];
  const char* end = appendWindow(text, text + sizeof text, delta);
  // Starting from delta keeps a value should the parse store nothing; 0.0123456 becomes the text
  // 0.0123 and is read back as 0.0123.
  double rounded = delta;
  std::from_chars(text, end, rounded);
  return clampedWindow(rounded);
}

WindowTuning::WindowTuning(const ProposalWindows& start, const ChangeCounters& counts, std::int32_t burnIn,
                           std::int32_t frequencyProposals)
    : WindowTuning(WindowTuningState{start.deltap, start.deltam, start.deltaF, counts}, burnIn, frequencyProposals) {}

WindowTuning::WindowTuning(const WindowTuningState& state, std::int32_t burnIn, std::int32_t frequencyProposals)
    : state_(state), burnIn_(burnIn), frequencyProposals_(frequencyProposals) {
  logLine_.reserve(160);
}

bool WindowTuning::adapt(std::int32_t iteration, const ChangeCounters& counts) {
  if (iteration > burnIn_) return false;
  const std::int32_t done = iteration + 1;
  WindowTuningState& s = state_;
  if (done % kBatch == 0) {
    const double gain = kGain / std::sqrt(static_cast<double>(done / kBatch));
    const auto step = [&](double& delta, std::int32_t now, std::int32_t before, std::int32_t perIteration) {
      // With 500 of 1000 proposals accepted in batch 1, gain is 3 and the window grows by exp(3 x
      // 0.2), about 1.82.
      const double rate = static_cast<double>(now - before) / (static_cast<double>(kBatch) * perIteration);
      delta = clampedWindow(delta * std::exp(gain * (rate - kTarget)));
    };
    step(s.deltap, counts.nChangesP, s.atBatchStart.nChangesP, frequencyProposals_);
    step(s.deltaF, counts.nChangesF, s.atBatchStart.nChangesF, 1);
    step(s.deltam, counts.nChangesM, s.atBatchStart.nChangesM, 1);
    // Moved only after the three steps, which measure their batch against the old counts.
    s.atBatchStart = counts;
  }
  if (iteration != burnIn_) return false;
  // Comes after the batch step, so a batch that ends on this very iteration still counts.
  s.deltap = roundedWindow(s.deltap);
  s.deltam = roundedWindow(s.deltam);
  s.deltaF = roundedWindow(s.deltaF);
  // From here on the counts at the batch start are those at the end of the burn-in.
  s.atBatchStart = counts;
  return true;
}

void WindowTuning::afterIteration(std::int32_t iteration, const ChangeCounters& counts, ProposalWindows& current,
                                  LoopProgress& progress) {
  if (iteration > burnIn_) return;
  if (adapt(iteration, counts)) {
    const WindowTuningState& s = state_;
    char text[160];
    char* at = text;
    char* const end = text + sizeof text;
    const auto put = [&](const char* words) {
      for (; *words && at < end; ++words) *at++ = *words;
    };
    put("Deltas tuned in the burn-in: deltap ");
    at = appendWindow(at, end, s.deltap);
    put(", deltam ");
    at = appendWindow(at, end, s.deltam);
    put(", deltaF ");
    at = appendWindow(at, end, s.deltaF);
    logLine_.assign(text, at);
    progress.appendLogLine(logLine_);
  }
  current = windows();
}

void WindowTuning::afterIteration(std::int32_t iteration, const ChangeCounters& counts, ProposalWindows& current) {
  if (iteration > burnIn_) return;
  adapt(iteration, counts);
  current = windows();
}

}  // namespace migrastat
