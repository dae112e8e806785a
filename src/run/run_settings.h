#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "report/report.h"

namespace migrastat {

// The eight values of a run, in the order a run reads them.
struct RunSettings {
  std::int32_t idum = 0;  // minus the entered seed
  std::int32_t iterations = 0;
  std::int32_t samplingFrequency = 0;
  std::int32_t burnIn = 0;
  double deltap = 0;
  double deltam = 0;
  double deltaF = 0;
  std::string outputFileName;
};

// The texts of the eight fields of the program settings, by control name.
struct SettingsTexts {
  std::string edit1 = "10";       // row 1, random seed
  std::string edit2 = "3000000";  // row 2, number of iterations
  std::string edit3 = "2000";     // row 3, sampling frequency
  std::string edit4 = "999999";   // row 4, length of the burn-in
  std::string edit5 = "0.15";     // row 5, deltap
  std::string edit8 = "0.15";     // row 6, deltam
  std::string edit7 = "0.15";     // row 7, deltaF
  std::string edit6 = "output";   // row 8, report file name
};

// Converts the texts into settings in row order, storing each value as soon
// as it converts. Throws RunFailure with the conversion message at the first
// text that does not convert, leaving later settings as they were. The
// negated seed is also the generator's new state; migWindow receives deltam.
void readSettings(const SettingsTexts& texts, RunSettings& settings, std::int32_t& generatorState,
                  double& migWindow);

// The USER-DEFINED SETTINGS section.
void writeSettingsSection(Report& report, const RunSettings& settings);

}  // namespace migrastat
