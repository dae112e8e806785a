#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "simulate/simulator.h"

namespace migrastat::simulate {

// One simulated data set analysed by a whole run, and how well the run's
// report recovers what the data were drawn from.
struct RecoveryResult {
  int nPairs = 0;           // off-diagonal pairs (i, j)
  int nCovered = 0;         // whose 95% interval holds the true rate
  double meanAbsError = 0;  // of the posterior means against the true rates
  double maxAbsError = 0;
  int nMigrants = 0;          // true migrants (t = 1)
  int nMigrantsToSource = 0;  // assigned most often to their true source
  int nIndividuals = 0;
  int nToSource = 0;  // everyone assigned most often to the true source
  std::string table;  // pair by pair, for failure messages
};

struct RunLength {
  int iterations = 100000;
  int burnIn = 20000;
  int samplingFrequency = 50;
};

// Simulates, writes the genotype file under workDir, runs the analysis with
// the given seed and reads MIGRATION RATES and INDIVIDUAL ASSIGNMENTS back
// from the report.
RecoveryResult simulateAndRecover(const SimulationRequest& request, int runSeed, const RunLength& length,
                                  const std::string& workDir);

}  // namespace migrastat::simulate
