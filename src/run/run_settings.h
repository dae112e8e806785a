#pragma once
// The settings of a run: the eight values, their texts and their conversion.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/chain_state.h"
#include "report/report.h"
#include "sampler/coupled_chains.h"
#include "sampler/joint_move.h"
#include "sampler/redraw_move.h"
#include "sampler/window_tuning.h"

namespace migrastat {

// The eight values of a run, in the order a run reads them.
struct RunSettings {
  std::int32_t idum = 0;  // minus the entered seed: the generator's state word
  std::int32_t iterations = 0;
  std::int32_t samplingFrequency = 0;
  std::int32_t burnIn = 0;
  double deltap = 0;
  double deltam = 0;
  double deltaF = 0;
  std::string reportPath;
};

// The texts of the eight fields of the program settings, in row order, as
// typed (the dialog's control of each row in the comment).
struct SettingsTexts {
  std::string seed = "10";                 // row 1, Edit1
  std::string iterations = "3000000";      // row 2, Edit2
  std::string samplingFrequency = "2000";  // row 3, Edit3
  std::string burnIn = "999999";           // row 4, Edit4
  std::string deltap = "0.15";             // row 5, Edit5
  std::string deltam = "0.15";             // row 6, Edit8
  std::string deltaF = "0.15";             // row 7, Edit7
  std::string reportPath = "output";       // row 8, Edit6
};

// The names a refused text is given in its message ("Iterations: 'abc' is
// not a whole number"), those of the program settings' rows.
inline constexpr const char* kSeedField = "Random seed";
inline constexpr const char* kIterationsField = "Iterations";
inline constexpr const char* kSamplingFrequencyField = "Sampling frequency";
inline constexpr const char* kBurnInField = "Burn-in";
inline constexpr const char* kDeltapField = "Delta for allele frequency";
inline constexpr const char* kDeltamField = "Delta for migration rate";
inline constexpr const char* kDeltaFField = "Delta for F";

// Converts the texts into settings in row order, storing each value as soon
// as it converts. Throws RunFailure at the first text that does not convert,
// its message naming the field and the text, leaving later settings as they
// were. The
// negated seed is also the generator's new state.
void readSettings(const SettingsTexts& texts, RunSettings& settings, std::int32_t& generatorState);

// The seed as readSettings reads it (the entered number, not yet negated),
// throwing the same RunFailure when its text does not convert.
std::int32_t readSeed(const SettingsTexts& texts);

// The USER-DEFINED SETTINGS section; a tuned run says there that its deltas
// are only where the tuning starts, and with heated chains, joint moves or
// the allele-frequency sweep or redraw moves, a line for each, and one for a
// start at the sample frequencies.
void writeSettingsSection(Report& report, const RunSettings& settings, bool tuned = false,
                          const HeatedLadder* heated = nullptr, std::int32_t jointInterval = 0,
                          bool alleleSweep = false, std::int32_t redrawInterval = 0, bool sampleStart = false);

// "4 chains, inverse temperatures 1, 0.909091, 0.833333, 0.769231, a swap
// proposed every 10 iterations": the ladder in the settings' words.
std::string heatedLadderText(const HeatedLadder& ladder);

// The log line of the swaps at the end of a heated run: for each adjacent
// pair, the share accepted and the counts.
std::string swapAcceptanceLine(const HeatedLadder& ladder, const std::vector<SwapCounts>& swaps);

// The log line of the run's joint moves (its own chain's): "Joint moves
// accepted: absorb 0.4% (12 of 3000), release 0.1% (3 of 3000)".
std::string jointMoveLine(const JointMoveCounts& counts);

// The log line of the run's redraw moves (its own chain's, all populations
// together): "Redraw moves accepted: 1.25% (5 of 400)".
std::string redrawMoveLine(const RedrawMoveCounts& counts);

// The windows a tuned run reached and sampled with, and each move's accepted
// proposals after the burn-in (one per iteration; none when the run ended
// within its burn-in).
struct TunedWindows {
  double target = WindowTuning::kTarget;
  std::int32_t batch = WindowTuning::kBatch;
  double deltap = 0;
  double deltam = 0;
  double deltaF = 0;
  std::int32_t sampledIterations = 0;
  ChangeCounters sampledChanges;
};

// The tuning's outcome at the end of a run of that many iterations.
TunedWindows tunedWindowsOf(const WindowTuning& tuning, std::int32_t iterations, const ChangeCounters& changes);

// The section that ends the report of a tuned run: the deltas the sampled
// iterations ran with, and how often each move was accepted after the burn-in.
void writeTunedWindowsSection(Report& report, const TunedWindows& tuned);

}  // namespace migrastat
