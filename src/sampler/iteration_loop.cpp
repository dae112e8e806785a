#include "sampler/iteration_loop.h"

#include <charconv>
#include <cmath>
#include <string>

#include "sampler/joint_move.h"
#include "sampler/window_tuning.h"

namespace migrastat {

namespace {

// Whether fabs(logLX - lastTraceLogLX) >= 30 for the sequential sum logLX,
// decided from the tracker when it is unsettled; settles it when the bound
// leaves the answer open. The tracker puts the sequential sum S within
// B = cellGamma A + estimateError of estimate (|S - real| <= gamma_{n-1} A,
// |real - estimate| <= estimateError). lo and hi are formed so that
// lo <= estimate - B and hi >= estimate + B despite their own rounding (the
// subtraction and addition round by at most u (|estimate| + B), covered by the
// 2u|estimate| term and the widening of B). fl(x - last) is a non-decreasing
// function of x, so over [lo, hi] it lies between fl(lo - last) and
// fl(hi - last); when both ends give the same answer, so does S.
bool genotypeTraceMoved(ChainState& s) {
  const GenotypeSumTracker& t = s.tables.sum;
  if (!t.settled) {
    const double B = (t.cellGamma * cacheAbsBound(t) + t.estimateError) * (1 + 0x1p-20) +
                     2 * 0x1p-53 * std::fabs(t.estimate);
    const double lo = t.estimate - B, hi = t.estimate + B;
    if (std::isfinite(lo) && std::isfinite(hi)) {
      const double below = lo - s.lastTraceLogLX, above = hi - s.lastTraceLogLX;
      if (below >= 30 || above <= -30) return true;
      if (below > -30 && above < 30) return false;
    }
    settleLogLX(s);
  }
  return std::fabs(s.logLX - s.lastTraceLogLX) >= 30;
}

}  // namespace

void writeTraceLineIfMoved(int iteration, ChainState& s, TextSink& report) {
  if (iteration != 0 && !(std::fabs(s.logLMt - s.lastTraceLogLMt) >= 15 || genotypeTraceMoved(s))) return;
  settleLogLX(s);
  report << iteration << '\t' << '\t' << s.logLMt << '\t' << s.logLX << '\t' << s.logLMt + s.logLX << '\n';
  s.lastTraceLogLMt = s.logLMt;
  s.lastTraceLogLX = s.logLX;
}

void runIteration(ChainContext& c) {
  if (c.alleleSweep) {
    for (int l = 1; l <= c.data.nLoci; ++l) alleleFrequencyMoveAt(c, l);
  } else {
    alleleFrequencyMove(c);
  }
  inbreedingMove(c);
  if (c.data.nMissingGenotypes >= 1) missingGenotypeMove(c);
  ancestryMove(c);
  migrationRateMove(c);
  c.windows.migWindow = c.windows.deltam;
}

bool runIterations(ChainContext& c, const IterationSchedule& schedule, TextSink* trace, SampleRecorder& samples,
                   LoopProgress& progress) {
  return runIterationSpan(c, schedule, 0, schedule.iterations, trace, samples, progress) == schedule.iterations;
}

std::int32_t runIterationSpan(ChainContext& c, const IterationSchedule& schedule, std::int32_t first,
                              std::int32_t end, TextSink* trace, SampleRecorder& samples, LoopProgress& progress) {
  // The progress line reuses one buffer, so the loop allocates nothing.
  const std::string progressPrefix = "Number of iterations is: ";
  std::string progressLine;
  progressLine.reserve(progressPrefix.size() + 16);
  for (int iteration = first; iteration < end; ++iteration) {
    if (progress.stopRequested()) {
      settleLogLX(c.chain);
      return iteration;
    }
    progress.stepProgressBy(1);
    if (trace) writeTraceLineIfMoved(iteration, c.chain, *trace);
    if (iteration % schedule.samplingFrequency == 0) {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, iteration).ptr;
      progressLine.assign(progressPrefix).append(digits, end);
      progress.appendLogLine(progressLine);
      progress.processPendingMessages();
    }
    runIteration(c);
    jointMoveIfDue(c, iteration);
    if (c.tuning) c.tuning->afterIteration(iteration, c.changes, c.windows, progress);
    if (isSampleIteration(iteration, schedule.burnIn, schedule.samplingFrequency)) {
      settleLogLX(c.chain);
      samples.recordSample(c.data, c.chain);
    }
  }
  settleLogLX(c.chain);
  return end;
}

}  // namespace migrastat
