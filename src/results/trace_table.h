#pragma once
// A run's trace as the plots read it: '#' comment lines, a header whose first
// column is the state (the iteration), then one tab-separated line of numbers
// per sampled state. The fields are those of the trace files the run writes,
// so either reader can stand behind the plots.
#include <cstdint>
#include <string>
#include <vector>

#include "run/run_results.h"

namespace migrastat::results {

struct TraceTable {
  std::string source;                       // the name used in messages
  std::vector<std::string> comments;        // comment lines, without the '#'
  std::string stateName;                    // the header's first column
  std::vector<std::string> columns;         // the quantities, in header order
  std::vector<std::int64_t> states;         // one per sample
  std::vector<std::vector<double>> values;  // values[column][sample]

  std::size_t samples() const { return states.size(); }
};

struct TraceOrError {
  TraceTable trace;
  std::string error;  // "source:line: what is wrong", empty on success
};

TraceOrError readTraceTable(const std::string& path);

// The samples a run kept for its intervals (the last 2000 at most) as one
// chain's trace, under the run traces' column names: the log-likelihoods
// logL(M,t|m), logL(X|S;M,t,F,p) and logL, then m[from][into] row by row.
TraceTable storedSampleTrace(const RunResults& results, const std::string& source);

}  // namespace migrastat::results
