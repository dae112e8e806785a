#include "sampler/iteration_loop.h"

#include <charconv>
#include <cmath>
#include <string>

namespace migrastat {

void writeTraceLineIfMoved(int iteration, ChainState& s, TextSink& report) {
  if (iteration != 0 && !(std::fabs(s.logLMt - s.lastTraceLogLMt) >= 15 || std::fabs(s.logLX - s.lastTraceLogLX) >= 30))
    return;
  report << iteration << '\t' << '\t' << s.logLMt << '\t' << s.logLX << '\t' << s.logLMt + s.logLX << '\n';
  s.lastTraceLogLMt = s.logLMt;
  s.lastTraceLogLX = s.logLX;
}

void runIterations(ChainContext& c, const IterationSchedule& schedule, TextSink* trace, SampleRecorder& samples,
                   LoopProgress& progress) {
  runIterationSpan(c, schedule, 0, schedule.iterations, trace, samples, progress);
}

std::int32_t runIterationSpan(ChainContext& c, const IterationSchedule& schedule, std::int32_t first,
                              std::int32_t end, TextSink* trace, SampleRecorder& samples, LoopProgress& progress) {
  // The progress line reuses one buffer, so the loop allocates nothing.
  const std::string progressPrefix = "Number of iterations is: ";
  std::string progressLine;
  progressLine.reserve(progressPrefix.size() + 16);
  for (int iteration = first; iteration < end; ++iteration) {
    if (progress.stopRequested()) return iteration;
    progress.stepProgressBy(1);
    if (trace) writeTraceLineIfMoved(iteration, c.chain, *trace);
    if (iteration % schedule.samplingFrequency == 0) {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, iteration).ptr;
      progressLine.assign(progressPrefix).append(digits, end);
      progress.appendLogLine(progressLine);
      progress.processPendingMessages();
    }
    alleleFrequencyMove(c);
    inbreedingMove(c);
    if (c.data.nMissingGenotypes >= 1) missingGenotypeMove(c);
    ancestryMove(c);
    migrationRateMove(c);
    c.windows.migWindow = c.windows.deltam;
    if (isSampleIteration(iteration, schedule.burnIn, schedule.samplingFrequency))
      samples.recordSample(c.data, c.chain);
  }
  return end;
}

}  // namespace migrastat
