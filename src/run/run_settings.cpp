/*
 * Converts the typed settings of a run into numbers and writes the report sections and log lines
 * that describe how the run was set up and how its moves fared. readSettings passes each text
 * through integerField or decimalField, which throw a RunFailure naming the field, so a run starts
 * only from texts that all converted. The seed is kept negated in idum and negated back wherever
 * it is shown. After a tuned run, tunedWindowsOf gathers the windows and the counts after the
 * burn-in, which writeTunedWindowsSection then prints.
 */
#include "run/run_settings.h"

#include <cstdint>
#include <cstdio>

#include "numeric/number_format.h"

#include "run/run_failure.h"
#include "run/text_conversion.h"

namespace migrastat {
namespace {

// A refusal names the field as the program settings show it, so that the
// user knows which of the eight to mend.
std::int32_t integerField(const char* field, const std::string& text) {
  // The condition tests whether a value is present, not whether it is nonzero, so the text "0"
  // converts normally.
  if (auto value = parseInteger(text)) return *value;
  throw RunFailure(std::string(field) + ": '" + text + "' is not a whole number",
                   {.kind = RunFailureKind::SettingNotConverted, .setting = field});
}

// Accepts what parseDecimal does, exponents such as 1e-3 included. Only the form is checked: a
// negative or zero delta passes through here.
double decimalField(const char* field, const std::string& text) {
  if (auto value = parseDecimal(text)) return *value;
  throw RunFailure(std::string(field) + ": '" + text + "' is not a decimal number",
                   {.kind = RunFailureKind::SettingNotConverted, .setting = field});
}

}  // namespace

std::int32_t readSeed(const SettingsTexts& texts) { return integerField(kSeedField, texts.seed); }

// The order of the conversions decides which field is named when several are bad, and what has
// changed by then. If the iterations text is refused, idum and generatorState already hold the new
// seed, while the remaining settings, reportPath among them, keep their old values.
void readSettings(const SettingsTexts& texts, RunSettings& settings, std::int32_t& generatorState) {
  settings.idum = readSeed(texts);
  // The generator's state is minus the seed; -2^31 wraps onto itself.
  settings.idum = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(settings.idum));
  generatorState = settings.idum;
  settings.iterations = integerField(kIterationsField, texts.iterations);
  // Stored before the check below, so a refused 0 remains in settings after the throw.
  settings.samplingFrequency = integerField(kSamplingFrequencyField, texts.samplingFrequency);
  // The sampling frequency divides the iteration number.
  if (settings.samplingFrequency < 1)
    throw RunFailure("The sampling frequency must be at least 1.", {.kind = RunFailureKind::SamplingFrequencyBelowOne});
  // A negative burn-in is accepted; collectRunResults then counts samples from iteration 0.
  settings.burnIn = integerField(kBurnInField, texts.burnIn);
  settings.deltap = decimalField(kDeltapField, texts.deltap);
  settings.deltam = decimalField(kDeltamField, texts.deltam);
  settings.deltaF = decimalField(kDeltaFField, texts.deltaF);
  settings.reportPath = texts.reportPath;
}

std::string heatedLadderText(const HeatedLadder& ladder) {
  std::string text = std::to_string(ladder.betas.size()) + " chains, inverse temperatures ";
  for (std::size_t k = 0; k < ladder.betas.size(); ++k) text += (k ? ", " : "") + formatReal(ladder.betas[k]);
  return text + ", a swap proposed every " + std::to_string(ladder.swapInterval) + " iterations";
}

// Pair k joins temperatures k and k + 1, so the ladder must hold at least one more beta than there
// are swap counts. With no pairs the line ends at its colon.
std::string swapAcceptanceLine(const HeatedLadder& ladder, const std::vector<SwapCounts>& swaps) {
  std::string line = "Swaps of the heated chains accepted:";
  for (std::size_t k = 0; k < swaps.size(); ++k) {
    const SwapCounts& s = swaps[k];
    // The dash stays when nothing was proposed, which also avoids dividing by 0; 12 accepted of 40
    // replaces it with 30.0%.
    char share[32] = "-";
    if (s.proposed > 0)
      std::snprintf(share, sizeof share, "%.1f%%",
                    100.0 * static_cast<double>(s.accepted) / static_cast<double>(s.proposed));
    line += std::string(k ? "," : "") + " " + formatReal(ladder.betas[k]) + " and " + formatReal(ladder.betas[k + 1]) +
            " " + share + " (" + std::to_string(s.accepted) + " of " + std::to_string(s.proposed) + ")";
  }
  return line;
}

// Index 0 of the counts is the absorb move and index 1 the release move, so names must keep that
// order. Two decimals are printed because small shares matter here: 12 of 3000 reads 0.40%.
std::string jointMoveLine(const JointMoveCounts& counts) {
  std::string line = "Joint moves accepted:";
  const char* names[2] = {"absorb", "release"};
  for (int k = 0; k < 2; ++k) {
    char share[32] = "-";
    if (counts.proposed[k] > 0)
      std::snprintf(share, sizeof share, "%.2f%%",
                    100.0 * static_cast<double>(counts.accepted[k]) / static_cast<double>(counts.proposed[k]));
    line += std::string(k ? "," : "") + " " + names[k] + " " + share + " (" + std::to_string(counts.accepted[k]) +
            " of " + std::to_string(counts.proposed[k]) + ")";
  }
  return line;
}

// The share is taken from the totals, not averaged over populations: 1 of 10 and 9 of 30 give 10
// of 40, 25.00%, where the mean of the two shares would be 20%.
std::string redrawMoveLine(const RedrawMoveCounts& counts) {
  const std::int64_t accepted = counts.totalAccepted(), proposed = counts.totalProposed();
  char share[32] = "-";
  if (proposed > 0)
    std::snprintf(share, sizeof share, "%.2f%%", 100.0 * static_cast<double>(accepted) / static_cast<double>(proposed));
  return std::string("Redraw moves accepted: ") + share + " (" + std::to_string(accepted) + " of " +
         std::to_string(proposed) + ")";
}

// The optional lines appear only for features in use: a null heated or an interval of 0 means the
// feature is off, so a plain run's section has none of them.
void writeSettingsSection(Report& report, const RunSettings& s, bool tuned, const HeatedLadder* heated,
                          std::int32_t jointInterval, bool alleleSweep, std::int32_t redrawInterval, bool sampleStart) {
  const std::int32_t seed = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(s.idum));
  report.line("************** USER-DEFINED SETTINGS **************");
  report.line();
  report.line();
  report << "number of iterations is " << s.iterations << ", of which " << s.burnIn
         << " are burnin, and the sampling frequency is " << s.samplingFrequency << '\n';
  report << "deltap (allele freq) is " << s.deltap << '\n';
  report << "deltam (mig rate) is " << s.deltam << '\n';
  report << "deltaF (inbreeding) is " << s.deltaF << '\n';
  if (tuned)
    report << "the deltas above are tuned in the burn-in towards an acceptance rate of " << WindowTuning::kTarget
           << ", in batches of " << WindowTuning::kBatch << " iterations (the values reached end the report)\n";
  report << "initial value of idum is " << seed << '\n';
  if (heated) report << "heated chains: " << heatedLadderText(*heated) << '\n';
  if (jointInterval > 0) report << "joint moves: one after every " << jointInterval << " iterations\n";
  if (alleleSweep) report << "allele frequencies: one proposal at each locus every iteration\n";
  if (redrawInterval > 0) report << "redraw moves: one after every " << redrawInterval << " iterations\n";
  if (sampleStart) report << "allele frequencies start at each population's sample frequencies\n";
  report.line();
}

}  // namespace migrastat

namespace migrastat {

TunedWindows tunedWindowsOf(const WindowTuning& tuning, std::int32_t iterations, const ChangeCounters& changes) {
  TunedWindows w;
  const ProposalWindows reached = tuning.windows();
  w.deltap = reached.deltap;
  w.deltam = reached.deltam;
  w.deltaF = reached.deltaF;
  // Counts iterations from 0, with iteration burnIn itself still inside the burn-in: 3000000
  // iterations with a burn-in of 999999 leave 2000000.
  const std::int32_t sampled = iterations - tuning.burnIn() - 1;
  // When the run had no burn-in or ended within it, the sampled counts keep their defaults of 0
  // and only the windows are reported.
  if (tuning.burnIn() >= 0 && sampled > 0) {
    // The counters run over the whole run, so the burn-in's share is subtracted: 900 changes in
    // all, 300 of them by then, leave 600. This relies on atBatchStart still holding the totals
    // from the end of the burn-in.
    const ChangeCounters& atEnd = tuning.state().atBatchStart;
    w.sampledIterations = sampled;
    w.sampledChanges = {changes.nChangesP - atEnd.nChangesP, changes.nChangesF - atEnd.nChangesF,
                        changes.nChangesM - atEnd.nChangesM};
  }
  return w;
}

void writeTunedWindowsSection(Report& report, const TunedWindows& w) {
  report.line();
  report.line("************** DELTAS TUNED IN THE BURN-IN **************");
  report << "deltap (allele freq) is " << w.deltap << '\n';
  report << "deltam (mig rate) is " << w.deltam << '\n';
  report << "deltaF (inbreeding) is " << w.deltaF << '\n';
  // Without sampled iterations the acceptance counts would say nothing, so the section stops after
  // the deltas.
  if (w.sampledIterations > 0)
    report << "after the burn-in, in " << w.sampledIterations << " iterations, P was changed "
           << w.sampledChanges.nChangesP << " times, F " << w.sampledChanges.nChangesF << " times and m "
           << w.sampledChanges.nChangesM << " times\n";
}

}  // namespace migrastat
