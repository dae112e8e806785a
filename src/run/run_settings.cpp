#include "run/run_settings.h"

#include <cstdint>

#include "run/output_switches.h"
#include "run/run_failure.h"
#include "run/text_conversion.h"

namespace migrastat {
namespace {

std::int32_t integerField(const std::string& text) {
  if (auto value = parseInteger(text)) return *value;
  throw RunFailure("'" + text + "' is not a valid integer value.");
}

double decimalField(const std::string& text) {
  if (auto value = parseDecimal(text)) return *value;
  throw RunFailure("'" + text + "' is not a valid floating point value.");
}

}  // namespace

const std::array<const char*, kSwitchCount> kSwitchCaptions = {
    "User-defined settings",
    "Genotype and sampling information",
    "Mean and variance of the posterior probabilities for each allele",
    "Mean and variance of the posterior probabilities for each inbreeding value",
    "Individual assignments",
    "Posterior probabilities for missing data",
    "Population summaries of individual assignment states",
    "Mean and variance of the posterior probabilities for the migration rates",
    "Number of times each proposed change was accepted",
    "Number of times each frequency falls within 0.05 intervals",
    "Changes in log likelihood values",
    "Distribution of log likelihood values when the chain was sampled",
};

void readSettings(const SettingsTexts& texts, RunSettings& settings, std::int32_t& generatorState,
                  double& migWindow) {
  settings.idum = integerField(texts.edit1);
  // The generator's state is minus the seed; -2^31 wraps onto itself.
  settings.idum = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(settings.idum));
  generatorState = settings.idum;
  settings.iterations = integerField(texts.edit2);
  settings.samplingFrequency = integerField(texts.edit3);
  // The sampling frequency divides the iteration number.
  if (settings.samplingFrequency < 1) throw RunFailure("The sampling frequency must be at least 1.");
  settings.burnIn = integerField(texts.edit4);
  settings.deltap = decimalField(texts.edit5);
  settings.deltam = decimalField(texts.edit8);
  migWindow = settings.deltam;
  settings.deltaF = decimalField(texts.edit7);
  settings.outputFileName = texts.edit6;
}

void writeSettingsSection(Report& report, const RunSettings& s) {
  const std::int32_t seed = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(s.idum));
  report.line("************** USER-DEFINED SETTINGS **************");
  report.line();
  report.line();
  report << "number of iterations is " << s.iterations << ", of which " << s.burnIn
         << " are burnin, and the sampling frequency is " << s.samplingFrequency << '\n';
  report << "deltap (allele freq) is " << s.deltap << '\n';
  report << "deltam (mig rate) is " << s.deltam << '\n';
  report << "deltaF (inbreeding) is " << s.deltaF << '\n';
  report << "initial value of idum is " << seed << '\n';
  report.line();
}

OutputSwitches readSwitches(const SwitchBoxes& b) {
  OutputSwitches s;
  int* fields[kSwitchCount] = {&s.userSettings,      &s.genotypeInfo,          &s.alleleFrequencies,
                               &s.inbreedingValues,  &s.individualAssignments, &s.missingData,
                               &s.populationSummaries, &s.migrationRates,      &s.acceptedChanges,
                               &s.frequencyHistograms, &s.likelihoodTrace,     &s.likelihoodDistribution};
  for (int k = 0; k < kSwitchCount; ++k) *fields[k] = b[static_cast<std::size_t>(k)] ? 1 : 0;
  return s;
}

}  // namespace migrastat
