/*
 * Runs a simulated data set through the analysis in process and scores the text report against the
 * known truth. The genotype file goes to disk, the run reads it and writes its report, and
 * parseReport turns the report into maps keyed by the labels printed there. simulateAndRecover
 * then looks up the true rates and source populations in those maps, so the labels in the report
 * must match those of the simulator. A failed run, an unreadable line or an absent entry throws
 * instead of counting as poor recovery.
 */
#include "simulate/recovery_check.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/recording_host.h"
#include "run/run_driver.h"

namespace migrastat::simulate {
namespace {

// The -1 marks a value not yet read. If no interval line follows, both bounds stay at -1 and a
// true rate of 0 or more counts as not covered.
struct RateSummary {
  double mean = -1, lower = -1, upper = -1;
};

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

struct ParsedReport {
  std::map<std::pair<std::string, std::string>, RateSummary> rates;  // (from, into)
  std::map<std::string, std::map<int, long>> sourceCounts;           // individual -> pop index -> samples
};

// Reads line by line and carries the section, individual, into and from forward, so a value line
// belongs to the latest heading above it.
ParsedReport parseReport(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("no report at " + path);
  ParsedReport parsed;
  std::string line, into, from, individual;
  enum { Other, Assignments, Migration } section = Other;
  while (std::getline(in, line)) {
    if (startsWith(line, "************** ")) {
      // A banner with neither title switches to Other, so similarly worded lines in other sections
      // are skipped.
      section = line.find("INDIVIDUAL ASSIGNMENTS") != std::string::npos ? Assignments
                : line.find("MIGRATION RATES") != std::string::npos      ? Migration
                                                                         : Other;
    } else if (section == Assignments && startsWith(line, "results for individual ")) {
      // 23 is the length of the prefix; the whole rest of the line is the label.
      individual = line.substr(23);
      // Creates the entry even if no count line follows, so the later lookup by label still
      // succeeds.
      parsed.sourceCounts[individual];
    } else if (section == Assignments && startsWith(line, "# of times assigned to pop ")) {
      int pop = 0, time = 0;
      long count = 0;
      if (std::sscanf(line.c_str(), "# of times assigned to pop %d at time %d is %ld", &pop, &time, &count) != 3)
        throw std::runtime_error("unreadable assignment line: " + line);
      // Adds up the times of one population: counts of 10, 20 and 5 for population 2 give 35, so
      // only the source matters, not the migrant time.
      parsed.sourceCounts[individual][pop] += count;
    } else if (section == Migration && startsWith(line, "The migration rates into population ")) {
      into = line.substr(36);
    } else if (section == Migration && startsWith(line, "   From population ")) {
      from = line.substr(19);
    } else if (section == Migration && startsWith(line, "mean for this distribution is ")) {
      double mean = 0, sd = 0;
      // The standard deviation is read only to check the form of the line, then dropped.
      if (std::sscanf(line.c_str(), "mean for this distribution is %lf, with a standard deviation of %lf", &mean,
                      &sd) != 2)
        throw std::runtime_error("unreadable mean line: " + line);
      parsed.rates[{from, into}].mean = mean;
    } else if (section == Migration && startsWith(line, "   Confidence interval: (")) {
      RateSummary& r = parsed.rates[{from, into}];
      if (std::sscanf(line.c_str(), "   Confidence interval: (%lf, %lf)", &r.lower, &r.upper) != 2)
        throw std::runtime_error("unreadable interval line: " + line);
    }
  }
  return parsed;
}

}  // namespace

RecoveryResult simulateAndRecover(const SimulationRequest& request, int runSeed, const RunLength& length,
                                  const std::string& workDir) {
  const SimulatedData data = simulateData(buildSimulationModel(request));

  std::filesystem::create_directories(workDir);
  const std::string genotypes = workDir + "/simulated.txt", report = workDir + "/report.txt";
  {
    // The inner block closes the stream, so the file is complete on disk before the run opens it.
    std::ofstream out(genotypes);
    writeGenotypeFile(out, data, {});
  }
  RunRequest run;
  run.genotypeFileName = genotypes;
  run.texts.seed = std::to_string(runSeed);
  run.texts.iterations = std::to_string(length.iterations);
  run.texts.samplingFrequency = std::to_string(length.samplingFrequency);
  run.texts.burnIn = std::to_string(length.burnIn);
  run.texts.reportPath = report;
  run.boxes = {};
  run.boxes[4] = true;  // individual assignments
  run.boxes[7] = true;  // migration rates
  auto session = Session::create();
  RecordingHost host;
  if (runAnalysis(*session, host, run) != RunOutcome::Completed)
    throw std::runtime_error("the run failed: " + (host.messages.empty() ? std::string() : host.messages[0]));
  const ParsedReport parsed = parseReport(report);

  RecoveryResult result;
  std::ostringstream table;
  const int P = data.model.nPops;
  for (int j = 1; j <= P; ++j)
    for (int i = 1; i <= P; ++i) {
      if (i == j) continue;
      const auto found = parsed.rates.find({populationLabel(i), populationLabel(j)});
      if (found == parsed.rates.end()) throw std::runtime_error("no rate for a pair in the report");
      const RateSummary& r = found->second;
      const double truth = data.model.migmat[i][j];
      const double error = std::fabs(r.mean - truth);
      ++result.nPairs;
      // Both ends are inclusive: a true rate equal to a bound is covered.
      const bool covered = r.lower <= truth && truth <= r.upper;
      result.nCovered += covered;
      result.meanAbsError += error;
      result.maxAbsError = std::max(result.maxAbsError, error);
      table << "  from " << i << " into " << j << ": true " << truth << ", mean " << r.mean << ", interval (" << r.lower
            << ", " << r.upper << ")" << (covered ? "" : "  MISSED") << '\n';
    }
  result.meanAbsError /= result.nPairs;

  // Individuals are numbered from 1, so slot 0 is passed over.
  for (std::size_t k = 1; k < data.individuals.size(); ++k) {
    const SimulatedIndividual& ind = data.individuals[k];
    const auto found = parsed.sourceCounts.find(ind.label);
    if (found == parsed.sourceCounts.end()) throw std::runtime_error("no assignment for " + ind.label);
    int best = 0;
    long bestCount = -1;
    // The map runs in ascending population order and the comparison is strict, so a tie goes to
    // the lower index: 40 samples each for populations 1 and 2 give 1.
    for (const auto& [pop, count] : found->second)
      if (count > bestCount) best = pop, bestCount = count;
    const bool toSource = best == ind.sourcePop;
    ++result.nIndividuals;
    result.nToSource += toSource;
    // Only first-generation migrants enter the migrant counts; the other individuals count in the
    // overall totals alone.
    if (ind.migrantTime == 1) {
      ++result.nMigrants;
      result.nMigrantsToSource += toSource;
    }
  }
  table << "  pairs covered " << result.nCovered << "/" << result.nPairs << ", mean |error| " << result.meanAbsError
        << ", max |error| " << result.maxAbsError << ", migrants to source " << result.nMigrantsToSource << "/"
        << result.nMigrants << ", all to source " << result.nToSource << "/" << result.nIndividuals << '\n';
  result.table = table.str();
  return result;
}

}  // namespace migrastat::simulate
