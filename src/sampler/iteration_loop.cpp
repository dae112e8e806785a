#include "sampler/iteration_loop.h"

#include <charconv>
#include <cmath>
#include <string>

namespace migrastat {

void writeTraceLineIfMoved(int iteration, ChainState& s, Report& report) {
  if (iteration != 0 && !(std::fabs(s.logLMt - s.lastTraceLogLMt) >= 15 || std::fabs(s.logLX - s.lastTraceLogLX) >= 30))
    return;
  report << iteration << '\t' << '\t' << s.logLMt << '\t' << s.logLX << '\t' << s.logLMt + s.logLX << '\n';
  s.lastTraceLogLMt = s.logLMt;
  s.lastTraceLogLX = s.logLX;
}

void runIterations(ChainContext& c, const OutputSwitches& switches, PosteriorTallies& tallies, Report& report,
                   RunHost& host) {
  const RunSettings& settings = c.settings;
  // The progress line reuses one buffer, so the loop allocates nothing.
  const std::string progressPrefix = "Number of iterations is: ";
  std::string progressLine;
  progressLine.reserve(progressPrefix.size() + 16);
  for (int iteration = 0; iteration < settings.iterations; ++iteration) {
    host.stepProgressBy(1);
    if (switches.likelihoodTrace) writeTraceLineIfMoved(iteration, c.chain, report);
    if (iteration % settings.samplingFrequency == 0) {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, iteration).ptr;
      progressLine.assign(progressPrefix).append(digits, end);
      host.appendLogLine(progressLine);
      host.processPendingMessages();
    }
    alleleFrequencyMove(c);
    inbreedingMove(c);
    if (c.data.nMissingGenotypes >= 1) missingGenotypeMove(c);
    ancestryMove(c);
    migrationRateMove(c);
    c.migWindow = settings.deltam;
    if (isSampleIteration(iteration, settings.burnIn, settings.samplingFrequency))
      recordSample(tallies, c.data, c.chain, report);
  }
}

}  // namespace migrastat
