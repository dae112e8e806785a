/*
 * Lays out the samples a run kept as one chain's trace; names and value vectors are appended in
 * step, so entry k of one belongs to entry k of the other.
 */
#include "results/stored_sample_trace.h"

#include "diagnose/trace_columns.h"

namespace migrastat::results {

diagnose::Trace storedSampleTrace(const RunResults& r, const std::string& source) {
  diagnose::Trace t;
  t.source = source;
  t.stateName = diagnose::kStateColumn;
  t.states = r.storedIterations;
  t.columns = {std::string(diagnose::kAncestryLogLikelihoodColumn), std::string(diagnose::kGenotypeLogLikelihoodColumn),
               std::string(diagnose::kTotalLogLikelihoodColumn)};
  t.values = {r.storedLogLMt, r.storedLogLX, r.storedLogLTotal};
  // Two populations give m[0][0], m[1][0], m[0][1], m[1][1].
  for (std::size_t j = 0; j < r.storedMigration.size(); ++j)
    for (std::size_t i = 0; i < r.storedMigration.size(); ++i) {
      t.columns.push_back(diagnose::migrationRateColumn(r.populations[i], r.populations[j]));
      t.values.push_back(r.storedMigration[i][j]);
    }
  return t;
}

}  // namespace migrastat::results
