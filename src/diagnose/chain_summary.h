#pragma once
// The summary of several chains' traces: every column's statistics and
// convergence diagnostics, and the checks that flag a doubtful run.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "diagnose/convergence.h"
#include "diagnose/trace_file.h"

namespace migrastat::diagnose {

inline constexpr double kRhatLimit = 1.01;        // flagged at or above
inline constexpr double kEssPerChainLimit = 100;  // flagged below, times the chains
inline constexpr double kNonMigrantLowerBound = 2.0 / 3.0;
inline constexpr double kBoundMargin = 0.01;    // flagged within this of the bound
inline constexpr double kAcceptanceLow = 0.2;   // acceptance rates outside these
inline constexpr double kAcceptanceHigh = 0.6;  // get advice on the delta

struct ParameterSummary {
  std::string name;
  QuantitySummary stats;
  bool rhatHigh = false;       // R-hat >= kRhatLimit
  bool essLow = false;         // bulk or tail ESS below kEssPerChainLimit per chain
  bool atBound = false;        // a non-migrant rate whose interval reaches the bound
  bool notComputable = false;  // R-hat or an ESS could not be computed
};

// A chain's mean total log-likelihood against the pooled draws of the others.
struct ChainLikelihood {
  double mean = 0;
  double othersMean = 0;
  double othersSd = 0;
  bool apart = false;  // |mean - othersMean| > othersSd: stuck in another mode?
};

// A chain's acceptance rates, from its report's change counts over the
// iterations; unknown when only the trace was read.
struct AcceptanceRates {
  std::optional<double> alleleFrequency;  // --delta-p
  std::optional<double> inbreeding;       // --delta-f
  std::optional<double> migrationRate;    // --delta-m
};

// A chain's deviance: D = -2 x the mean total log-likelihood of its samples
// (those summarised), with the sd and the 95% interval (type 7) of -2 logL.
// The lower, the better the mode the chain sits in.
struct ChainDeviance {
  double deviance = 0;
  double sd = 0;
  double q025 = 0;
  double q975 = 0;
  bool lowest = false;      // the lowest deviance of the chains (the first among equals)
  bool withLowest = false;  // within the sd of -2 logL of the lowest one: in its mode
};

struct ChainInfo {
  std::string source;
  std::size_t samples = 0;  // in the trace
  std::optional<ChainLikelihood> likelihood;
  AcceptanceRates acceptance;
  std::optional<ChainDeviance> deviance;  // when the traces have a total log-likelihood column
};

struct Summary {
  double burnInFraction = 0;
  std::size_t dropped = 0;  // samples dropped from the start of every chain
  std::size_t used = 0;     // samples per chain summarised
  std::vector<ChainInfo> chains;
  std::vector<ParameterSummary> parameters;
  bool compareLikelihoods = false;  // several chains and a total log-likelihood column
  // The chain with the lowest deviance, when the traces have a total
  // log-likelihood column.
  std::optional<std::size_t> lowestDeviance;
  // Whether some chain stands apart (ChainLikelihood::apart).
  bool anyApart() const;
  // What the summary had to leave out and why (chains of unequal length).
  std::vector<std::string> notes;
};

struct SummaryOrError {
  Summary summary;
  std::string error;
};

// Summarises the traces as chains of one analysis: their columns must match
// (in any order; the first trace's order is kept) and the genotype files
// their "# input:" lines name, where both have one. Chains of unequal length
// are summarised over the samples they all have, from their starts, with a
// note. The first floor(burnInFraction * samples) of those samples of every
// chain are dropped, 0 <= burnInFraction < 1.
SummaryOrError summariseTraces(const std::vector<Trace>& traces, double burnInFraction);

// "" when the rate is within the limits, else which delta to raise or lower.
std::string acceptanceAdvice(double rate, const std::string& deltaOption);

// The verdict on the chains, line by line: "converged: no flags (...)", or
// "NOT CONVERGED: " with the first problem, the others aligned below it, and
// what to do; then the advice on the deltas, if any. The workflow's summary
// gives the same lines for every data set.
std::vector<std::string> convergenceVerdict(const Summary& summary);
// Whether the chains disagree on the distribution: R-hat flagged, or a
// chain apart from the others.
bool chainsDisagree(const Summary& summary);

// The readable table with its flags and notes.
void writeSummaryTable(std::ostream& out, const Summary& summary);
// parameter, mean, sd, q2.5, q97.5, rhat, ess_bulk, ess_tail, tab-separated;
// shortest round-trip numbers, NA where not computable.
void writeSummaryTsv(std::ostream& out, const Summary& summary);

}  // namespace migrastat::diagnose
