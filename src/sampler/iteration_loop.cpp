/*
 * Drives the sampler's chain: a span of iterations runs the moves in a fixed order, with trace
 * lines, progress and samples interleaved. The trace and the progress line come before an
 * iteration's moves and so show the state it starts from, while tuning and sampling come after
 * them. The log-likelihood sum may stay unsettled between moves, and is settled before it is
 * printed, before a sample and on every return from a span.
 */
#include "sampler/iteration_loop.h"

#include <charconv>
#include <cmath>
#include <string>

#include "numeric/fast_bounds.h"
#include "sampler/joint_move.h"
#include "sampler/redraw_move.h"
#include "sampler/window_tuning.h"

namespace migrastat {

namespace {

// Whether fabs(logLX - lastTraceLogLX) >= 30 for the sequential sum logLX,
// decided from the tracker's enclosure of it when it is unsettled (both ends
// give one answer: docs/numerics.md, Lemma 7); settles it when they do not.
// With exact sums settling is only the rounding of the kept total.
bool genotypeTraceMoved(ChainState& s) {
  const GenotypeSumTracker& t = s.tables.sum;
  if (!t.settled && !t.exact) {
    const auto [lo, hi] = sumEnclosure(t.estimate, t.estimateError, t.cellGamma, cacheAbsBound(t));
    // Example: with a last traced value of -1000, an enclosure of [-969.5, -969] gives 30.5 and
    // 31, so it moved; [-972, -969] gives 28 and 31, which straddles 30 and falls through to
    // settling.
    if (std::isfinite(lo) && std::isfinite(hi)) {
      const double below = lo - s.lastTraceLogLX, above = hi - s.lastTraceLogLX;
      if (below >= 30 || above <= -30) return true;
      if (below > -30 && above < 30) return false;
    }
  }
  settleLogLX(s);
  return std::fabs(s.logLX - s.lastTraceLogLX) >= 30;
}

}  // namespace

void writeTraceLineIfMoved(int iteration, ChainState& s, TextSink& report) {
  // Iteration 0 is written unconditionally, which also sets the reference values for later
  // comparisons. A change of 15 in logLMt short-circuits the genotype check, which may have to
  // settle the sum.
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
  // A stopped span returns the iteration it did not run, which is below the total, hence false.
  return runIterationSpan(c, schedule, 0, schedule.iterations, trace, samples, progress) == schedule.iterations;
}

std::int32_t runIterationSpan(ChainContext& c, const IterationSchedule& schedule, std::int32_t first, std::int32_t end,
                              TextSink* trace, SampleRecorder& samples, LoopProgress& progress) {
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
      // A 32-bit int needs at most 11 characters, so the conversion cannot run out of room. This
      // end hides the span's end inside the block only.
      const auto end = std::to_chars(digits, digits + sizeof digits, iteration).ptr;
      progressLine.assign(progressPrefix).append(digits, end);
      progress.appendLogLine(progressLine);
      progress.processPendingMessages();
    }
    runIteration(c);
    jointMoveIfDue(c, iteration);
    redrawMoveIfDue(c, iteration);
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
