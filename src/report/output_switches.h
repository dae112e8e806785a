#pragma once
// The output switches: one per report section, with the captions of their
// check boxes.
#include <array>

namespace migrastat {

// One flag per check box of the output settings, in box order.
struct OutputSwitches {
  int userSettings = 0;            // 1  "User-defined settings"
  int genotypeInfo = 0;            // 2  "Genotype and sampling information"
  int alleleFrequencies = 0;       // 3
  int inbreedingValues = 0;        // 4
  int individualAssignments = 0;   // 5
  int missingData = 0;             // 6
  int populationSummaries = 0;     // 7
  int migrationRates = 0;          // 8
  int acceptedChanges = 0;         // 9
  int frequencyHistograms = 0;     // 10
  int likelihoodTrace = 0;         // 11
  int likelihoodDistribution = 0;  // 12
};

constexpr int kSwitchCount = 12;
using SwitchBoxes = std::array<bool, kSwitchCount>;

// Captions of the twelve boxes, box 1 first.
extern const std::array<const char*, kSwitchCount> kSwitchCaptions;
// The check marks of a new output settings dialog.
constexpr SwitchBoxes kInitialSwitchBoxes = {true,  true, true, true,  true,  false,
                                             false, true, true, false, false, true};

// Switch k becomes 1 when box k is checked.
OutputSwitches readSwitches(const SwitchBoxes& boxes);

}  // namespace migrastat
