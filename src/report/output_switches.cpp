/*
 * Pairs the check boxes of the output settings with their captions and turns the boxes' state into
 * the integer flags of OutputSwitches, position by position.
 */
#include "report/output_switches.h"

#include <cstddef>

namespace migrastat {

// Entry k captions box k + 1, in the order of the OutputSwitches fields. An entry left out would
// be a null pointer, not a compile error.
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

OutputSwitches readSwitches(const SwitchBoxes& b) {
  OutputSwitches s;
  // This order alone ties a box to its flag: boxes[9], the tenth box, sets frequencyHistograms. A
  // missing pointer would be null and dereferenced below.
  int* fields[kSwitchCount] = {&s.userSettings,        &s.genotypeInfo,          &s.alleleFrequencies,
                               &s.inbreedingValues,    &s.individualAssignments, &s.missingData,
                               &s.populationSummaries, &s.migrationRates,        &s.acceptedChanges,
                               &s.frequencyHistograms, &s.likelihoodTrace,       &s.likelihoodDistribution};
  for (int k = 0; k < kSwitchCount; ++k) *fields[k] = b[static_cast<std::size_t>(k)] ? 1 : 0;
  return s;
}

}  // namespace migrastat
