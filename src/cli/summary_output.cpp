/*
 * Summarises one or more traces and writes the result as a table, tab-separated text and JSON.
 * Traces are read first, then summarised together, then each chain gets its acceptance rates from
 * the caller, from a results file or from the run's report, in that order of preference. Chains,
 * traces, results files and given rates are matched by position, so their order must stay the same
 * throughout. Settings such as seed and iterations are recovered from the trace's own comment
 * lines.
 */
#include "cli/summary_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/exit_status.h"
#include "cli/run_trace.h"
#include "platform/system_files.h"
#include "text/written_text.h"
#include "results/json_text.h"
#include "results/results_file.h"
#include "report/output_file.h"

namespace migrastat::cli {
namespace {

using diagnose::AcceptanceRates;
using diagnose::Summary;
using diagnose::Trace;

// JSON has no form for NaN or infinity, so a statistic that is not finite is written as null.
nlohmann::json number(double x) { return std::isfinite(x) ? nlohmann::json(x) : nlohmann::json(nullptr); }

nlohmann::json rate(const std::optional<double>& r) { return r ? nlohmann::json(*r) : nlohmann::json(nullptr); }

// The report a trace names, as written, else beside the trace.
std::optional<std::string> reportOf(const Trace& trace) {
  // A relative name is tried against the current directory first. If that fails, only its file
  // name is kept: trace "runs/a/t.txt" naming "out/report.txt" leads to "runs/a/report.txt". The
  // error code makes an unreadable path count as not found instead of throwing.
  const std::optional<std::string> named = commentValue(trace, "report");
  if (!named || named->empty()) return std::nullopt;
  std::error_code ec;
  if (std::filesystem::is_regular_file(platform::fsPath(*named), ec)) return named;
  const std::filesystem::path beside =
      platform::fsPath(trace.source).parent_path() / platform::fsPath(*named).filename();
  if (std::filesystem::is_regular_file(beside, ec)) return platform::pathText(beside);
  return std::nullopt;
}

// Needs both the iteration count from the trace and a report that can be found; without either,
// the rates stay empty and the summary goes on.
AcceptanceRates acceptanceOf(const Trace& trace) {
  const std::optional<std::string> iterations = commentValue(trace, "iterations");
  const std::optional<std::string> report = reportOf(trace);
  if (!iterations || !report) return {};
  long long n = 0;
  try {
    n = std::stoll(*iterations);
  } catch (const std::exception&) {
    // stoll throws on text that is no number and on one too large; both mean that no rate can be
    // worked out.
    return {};
  }
  std::ifstream in(*report, std::ios::binary);
  return acceptanceFromReport(in, n);
}

// The last line of a tuned run's report: "after the burn-in, in N
// iterations, P was changed X times, F Y times and m Z times".
constexpr std::string_view kTunedChangesPrefix = "after the burn-in, in ";

std::optional<AcceptanceRates> tunedAcceptance(const std::string& line) {
  long long n = 0, p = 0, f = 0, m = 0;
  char rest[2];
  // Exactly four conversions are wanted: the final %1s picks up any further visible character and
  // makes it five, which refuses a line that goes on. With 20000 iterations and 6000, 4000 and
  // 5000 changes the rates are 0.3, 0.2 and 0.25.
  if (std::sscanf(line.c_str(),
                  "after the burn-in, in %lld iterations, P was changed %lld times, F %lld times and m "
                  "%lld times%1s",
                  &n, &p, &f, &m, rest) != 4 ||
      n <= 0)
    return std::nullopt;
  const double d = static_cast<double>(n);
  return AcceptanceRates{p / d, f / d, m / d};
}

// The rates of the results file given for trace, refused when the file is
// not of the run that wrote the trace (another seed or length, or chains
// pooled); the error on err.
std::optional<AcceptanceRates> acceptanceOfResults(const std::string& path, const Trace& trace, std::ostream& err) {
  const results::ResultsOrError read = results::readResultsFile(path);
  if (!read.error.empty()) {
    err << read.error << '\n';
    return std::nullopt;
  }
  const RunResults& r = read.results;
  const std::optional<std::string> seed = commentValue(trace, "seed");
  const std::optional<std::string> iterations = commentValue(trace, "iterations");
  // Seed and iterations are compared as text, and only when the trace has that comment line; a
  // trace without them is refused only for pooled results.
  if (r.pooled || (seed && *seed != std::to_string(r.seed)) ||
      (iterations && *iterations != std::to_string(r.settings.iterations))) {
    err << path << ": is not the results of the run that wrote " << trace.source
        << (r.pooled ? " (it pools several chains)" : "") << '\n';
    return std::nullopt;
  }
  return acceptanceFromResults(r);
}

// Replaces the file whole, or leaves the previous one as it was.
bool writeFile(const std::string& path, const std::string& text, std::ostream& err) {
  const int error = replaceFileWhole(path, text);
  if (error == 0) return true;
  err << "Can't write " << path << ": " << std::strerror(error) << '\n';
  return false;
}

}  // namespace

// Looks for comment lines of the form RunTrace writes, " key: value", anchored at the start of the
// line: " seed: 42" gives "42" for "seed". The first match wins. An empty value is returned as an
// empty string, which differs from nullopt for a missing key.
std::optional<std::string> commentValue(const Trace& trace, const std::string& key) {
  const std::string prefix = " " + key + ": ";
  for (const std::string& comment : trace.comments)
    if (comment.rfind(prefix, 0) == 0) return comment.substr(prefix.size());
  return std::nullopt;
}

AcceptanceRates acceptanceFromResults(const RunResults& r) {
  // For a tuned run both the changes and the iterations come from its sampled part. The two must
  // be taken from the same part, or the quotient would not be a rate.
  const ChangeCounters& changes = r.tuning ? r.tuning->sampledChanges : r.changes;
  const std::int32_t iterations = r.tuning ? r.tuning->sampledIterations : r.settings.iterations;
  if (iterations <= 0) return {};
  const double n = iterations;
  return AcceptanceRates{changes.nChangesP / n, changes.nChangesF / n, changes.nChangesM / n};
}

AcceptanceRates acceptanceFromReport(std::istream& report, long long iterations) {
  AcceptanceRates rates;
  if (iterations <= 0) return rates;
  // Pairs each line's opening words with the member it fills, so one loop handles the three moves.
  const std::pair<const char*, std::optional<double> AcceptanceRates::*> lines[] = {
      {"P was changed ", &AcceptanceRates::alleleFrequency},
      {"F was changed ", &AcceptanceRates::inbreeding},
      {"m was changed ", &AcceptanceRates::migrationRate}};
  std::optional<AcceptanceRates> tuned;
  for (std::string line; std::getline(report, line);) {
    // A later line with this opening replaces the earlier result, even when it does not parse.
    if (line.rfind(kTunedChangesPrefix, 0) == 0) tuned = tunedAcceptance(line);
    for (const auto& [prefix, field] : lines) {
      const std::string p = prefix;
      if (line.rfind(p, 0) != 0 || line.size() < p.size() + 8 || line.substr(line.size() - 7) != " times.") continue;
      const std::string count = line.substr(p.size(), line.size() - 7 - p.size());
      // Anything but digits is skipped, so signs, blanks and decimals are not taken for a count.
      // With 10000 iterations, 3000 gives 0.3.
      if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) continue;
      rates.*field = std::stod(count) / static_cast<double>(iterations);
    }
  }
  // A tuned run: the rates of the windows it sampled with.
  return tuned ? *tuned : rates;
}

// Uses ordered_json so that the keys appear in the order they are set here. traces must hold an
// entry for each chain of s, in the same order, since the seed is read from it.
void writeSummaryJson(std::ostream& out, const Summary& s, const std::vector<Trace>& traces) {
  nlohmann::ordered_json j;
  j["program"] = kProgramLine;
  j["burn_in_fraction"] = s.burnInFraction;
  j["samples_dropped"] = s.dropped;
  j["samples_per_chain"] = s.used;
  j["chains"] = nlohmann::ordered_json::array();
  for (std::size_t k = 0; k < s.chains.size(); ++k) {
    const diagnose::ChainInfo& c = s.chains[k];
    nlohmann::ordered_json chain;
    chain["trace"] = c.source;
    const std::optional<std::string> seed = commentValue(traces[k], "seed");
    // Set to null first, so the key keeps its place and is present for a trace without a seed.
    chain["seed"] = nullptr;
    if (seed) {
      try {
        std::size_t used = 0;
        const long long value = std::stoll(*seed, &used);
        // stoll stops at the first character that is not part of the number: "12ab" uses 2 of 4
        // characters and is therefore written as text. A seed too large for long long throws and
        // is also kept as text.
        chain["seed"] = used == seed->size() ? nlohmann::ordered_json(value) : nlohmann::ordered_json(*seed);
      } catch (const std::exception&) {
        chain["seed"] = *seed;
      }
    }
    chain["samples"] = c.samples;
    // The likelihood and deviance keys are left out altogether when they were not computed, unlike
    // single values that are not finite, which are null.
    if (c.likelihood) {
      chain["mean_logL"] = number(c.likelihood->mean);
      chain["others_mean_logL"] = number(c.likelihood->othersMean);
      chain["others_sd_logL"] = number(c.likelihood->othersSd);
      chain["apart"] = c.likelihood->apart;
    }
    if (c.deviance) {
      nlohmann::ordered_json d;
      d["D"] = number(c.deviance->deviance);
      d["sd"] = number(c.deviance->sd);
      d["q2.5"] = number(c.deviance->q025);
      d["q97.5"] = number(c.deviance->q975);
      d["lowest"] = c.deviance->lowest;
      d["in_mode_of_lowest"] = c.deviance->withLowest;
      chain["deviance"] = d;
    }
    // The second member is a reference into c, so the array must not outlive this pass of the
    // loop. The option is the one the advice for that move refers to.
    const std::tuple<const char*, const std::optional<double>&, const char*> moves[] = {
        {"allele_frequency", c.acceptance.alleleFrequency, "--delta-p"},
        {"inbreeding", c.acceptance.inbreeding, "--delta-f"},
        {"migration_rate", c.acceptance.migrationRate, "--delta-m"}};
    nlohmann::ordered_json acceptance, advice = nlohmann::ordered_json::array();
    for (const auto& [name, r, option] : moves) {
      acceptance[name] = rate(r);
      if (r && !diagnose::acceptanceAdvice(*r, option).empty())
        advice.push_back(std::string(name) + ": " + diagnose::acceptanceAdvice(*r, option));
    }
    chain["acceptance"] = acceptance;
    chain["advice"] = advice;
    j["chains"].push_back(chain);
  }
  // lowestDeviance is an index into chains; the JSON gives that chain's trace instead.
  j["lowest_deviance"] =
      s.lowestDeviance ? nlohmann::ordered_json(s.chains[*s.lowestDeviance].source) : nlohmann::ordered_json(nullptr);
  j["chains_apart"] = s.anyApart();
  j["parameters"] = nlohmann::ordered_json::array();
  for (const diagnose::ParameterSummary& p : s.parameters) {
    nlohmann::ordered_json q;
    q["parameter"] = p.name;
    q["mean"] = number(p.stats.mean);
    q["sd"] = number(p.stats.sd);
    q["q2.5"] = number(p.stats.q025);
    q["q97.5"] = number(p.stats.q975);
    q["rhat"] = number(p.stats.rhat);
    q["ess_bulk"] = number(p.stats.essBulk);
    q["ess_tail"] = number(p.stats.essTail);
    // One parameter may carry several flags; with none the array is written empty.
    nlohmann::ordered_json flags = nlohmann::ordered_json::array();
    if (p.rhatHigh) flags.push_back("rhat");
    if (p.essLow) flags.push_back("ess");
    if (p.atBound) flags.push_back("bound");
    if (p.notComputable) flags.push_back("not_computable");
    q["flags"] = flags;
    j["parameters"].push_back(q);
  }
  out << results::withWrittenText(j).dump(2) << '\n';
}

// Problems with the arguments or the inputs return before anything is written to out; notes and
// errors go to err. summary may be null, and is filled only when the summary itself succeeded.
int writeChainSummary(const SummaryRequest& request, std::ostream& out, std::ostream& err, Summary* summary) {
  if (!request.resultsPaths.empty() && request.resultsPaths.size() != request.tracePaths.size()) {
    err << "--results: give one results file for each trace, in the order of the traces (" << request.tracePaths.size()
        << " traces, " << request.resultsPaths.size() << " results files)\n";
    return kExitUsage;
  }
  std::vector<Trace> traces;
  for (const std::string& path : request.tracePaths) {
    diagnose::TraceOrError t = diagnose::readTraceFile(path);
    if (!t.error.empty()) {
      err << t.error << '\n';
      return kExitFailure;
    }
    for (const std::string& note : t.trace.notes) err << "note: " << text::writtenText(note) << '\n';
    traces.push_back(std::move(t.trace));
  }
  diagnose::SummaryOrError result = diagnose::summariseTraces(traces, request.burnInFraction);
  if (!result.error.empty()) {
    err << result.error << '\n';
    return kExitFailure;
  }
  Summary& s = result.summary;
  for (const std::string& note : s.notes) err << "note: " << text::writtenText(note) << '\n';
  for (std::size_t k = 0; k < traces.size(); ++k) {
    // Rates handed over by the caller win, and may cover only the first chains; the remaining ones
    // fall through to the sources below.
    if (k < request.acceptance.size()) {
      s.chains[k].acceptance = request.acceptance[k];
    } else if (k < request.resultsPaths.size()) {
      const std::optional<AcceptanceRates> rates = acceptanceOfResults(request.resultsPaths[k], traces[k], err);
      if (!rates) return kExitFailure;
      s.chains[k].acceptance = *rates;
    } else {
      // Runs whose results were not kept: the counts the report gives.
      s.chains[k].acceptance = acceptanceOf(traces[k]);
    }
  }

  // The table is built once as text, so that the printed copy and the file are the same.
  std::ostringstream table;
  diagnose::writeSummaryTable(table, s);
  out << table.str();
  out.flush();
  bool written = true;
  // &= still calls writeFile after an earlier failure, so one path that cannot be written does not
  // keep the other files from being tried; the exit status reports the failure at the end.
  if (!request.tablePath.empty()) written &= writeFile(request.tablePath, table.str(), err);
  if (!request.tsvPath.empty()) {
    std::ostringstream tsv;
    diagnose::writeSummaryTsv(tsv, s);
    written &= writeFile(request.tsvPath, tsv.str(), err);
  }
  if (!request.jsonPath.empty()) {
    std::ostringstream json;
    writeSummaryJson(json, s, traces);
    written &= writeFile(request.jsonPath, json.str(), err);
  }
  // Handed over even when a file could not be written, as the figures themselves are complete.
  if (summary) *summary = s;
  return written ? kExitSuccess : kExitFailure;
}

}  // namespace migrastat::cli
