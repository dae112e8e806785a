/*
 * Reduces the traces of several chains to statistics and flags per column, compares the chains by
 * total log-likelihood, and words the result as a verdict, a table and a TSV. summariseTraces
 * matches the columns by name, cuts the chains to a common length, drops the burn-in and fills a
 * Summary, which the verdict and the writers only read. The chains' likelihood and deviance are
 * set only when the traces have the total log-likelihood column, and compareLikelihoods and
 * lowestDeviance tell the table writer so. Acceptance rates are not filled here; a caller that has
 * them must set them before asking for verdict or table.
 */
#include "diagnose/chain_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "diagnose/trace_columns.h"
#include "diagnose/trace_writer.h"

namespace migrastat::diagnose {
namespace {

double meanOf(const std::vector<double>& x) {
  long double s = 0;
  for (const double v : x) s += v;
  return static_cast<double>(s / static_cast<long double>(x.size()));
}

double sdOf(const std::vector<double>& x, double centre) {
  // One draw has no spread, and the n - 1 divisor below would be 0. For draws 1 and 3 around 2 the
  // sum is 2, the divisor 1 and the result about 1.414.
  if (x.size() < 2) return 0;
  long double s = 0;
  for (const double v : x) s += (v - centre) * (v - centre);
  return std::sqrt(static_cast<double>(s / static_cast<long double>(x.size() - 1)));
}

// Needs at least two chains, since a single one would leave the pool of the others empty and its
// mean NaN. The entries of summary.chains must already exist, in the order of perChain.
void compareLikelihoods(Summary& summary, const std::vector<std::vector<double>>& perChain) {
  for (std::size_t k = 0; k < perChain.size(); ++k) {
    std::vector<double> others;
    for (std::size_t j = 0; j < perChain.size(); ++j)
      if (j != k) others.insert(others.end(), perChain[j].begin(), perChain[j].end());
    ChainLikelihood c;
    c.mean = meanOf(perChain[k]);
    c.othersMean = meanOf(others);
    c.othersSd = sdOf(others, c.othersMean);
    // A mean of -100 against others at -110 with sd 4 is apart, as 10 > 4. With a NaN the
    // comparison is false and the chain is not marked.
    c.apart = std::fabs(c.mean - c.othersMean) > c.othersSd;
    summary.chains[k].likelihood = c;
  }
}

// -2 logL of every chain: the deviance, its spread, and which chain is the
// lowest and which lie within its spread.
void devianceOfChains(Summary& summary, const std::vector<std::vector<double>>& perChain) {
  std::size_t best = 0;
  for (std::size_t k = 0; k < perChain.size(); ++k) {
    std::vector<double> d;
    d.reserve(perChain[k].size());
    for (const double x : perChain[k]) d.push_back(-2 * x);
    ChainDeviance c;
    c.deviance = meanOf(d);
    c.sd = sdOf(d, c.deviance);
    std::sort(d.begin(), d.end());
    c.q025 = sortedQuantile(d, 0.025);
    c.q975 = sortedQuantile(d, 0.975);
    // Stored before the comparison because best starts at 0 and the first round reads this very
    // entry back.
    summary.chains[k].deviance = c;
    // NaN never wins; a NaN first chain gives way to any number.
    const double bestD = summary.chains[best].deviance->deviance;
    if (c.deviance < bestD || (std::isnan(bestD) && !std::isnan(c.deviance))) best = k;
  }
  const ChainDeviance& lowest = *summary.chains[best].deviance;
  summary.chains[best].deviance->lowest = true;
  summary.lowestDeviance = best;
  // With a lowest deviance of 200 and sd 6, a chain at 205 is in its mode and one at 207 is not.
  // The sd is that of the lowest chain, not of the chain tested. A finite lowest chain differs
  // from itself by 0 and so is marked too.
  for (ChainInfo& c : summary.chains) c.deviance->withLowest = c.deviance->deviance - lowest.deviance <= lowest.sd;
}

// The genotype file a trace names in its "# input: " line, if any.
std::optional<std::string> inputOf(const Trace& trace) {
  // rfind with position 0 tests only the start of the comment, and 8 is the length of the prefix.
  // The first match wins.
  for (const std::string& comment : trace.comments)
    if (comment.rfind(" input: ", 0) == 0) return comment.substr(8);
  return std::nullopt;
}

std::string tableNumber(double x, const char* format) {
  if (std::isnan(x)) return "NA";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

std::string flagsOf(const ParameterSummary& p) {
  std::string flags;
  const auto add = [&](const char* flag) { flags += (flags.empty() ? "" : " ") + std::string(flag); };
  if (p.rhatHigh) add("R-hat");
  if (p.essLow) add("ESS");
  if (p.atBound) add("bound");
  if (p.notComputable) add("NA");
  return flags;
}

}  // namespace

SummaryOrError summariseTraces(const std::vector<Trace>& traces, double burnInFraction) {
  SummaryOrError result;
  Summary& s = result.summary;
  // The comma expression stores the message and then returns the whole result. An empty error
  // means success; after an error the summary may be partly filled.
  if (traces.empty()) return result.error = "no traces", result;
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(burnInFraction >= 0 && burnInFraction < 1))
    return result.error = "the burn-in fraction must be at least 0 and below 1", result;
  const Trace& first = traces.front();
  const auto differentAnalyses = [&first](const Trace& trace, const std::string& why) {
    return first.source + " and " + trace.source + " are traces of different analyses: " + why +
           "; diagnose summarises the chains of one analysis";
  };
  const std::optional<std::string> firstInput = inputOf(first);
  std::size_t common = first.samples();                           // the samples every chain has
  std::vector<std::vector<std::size_t>> columnOf(traces.size());  // first's column -> trace's
  for (std::size_t t = 0; t < traces.size(); ++t) {
    const Trace& trace = traces[t];
    std::map<std::string, std::size_t> index;
    for (std::size_t c = 0; c < trace.columns.size(); ++c) index[trace.columns[c]] = c;
    for (const std::string& name : first.columns) {
      const auto found = index.find(name);
      if (found == index.end())
        return result.error =
                   differentAnalyses(trace, trace.source + " has no column '" + name + "' (" + first.source + " has)"),
               result;
      // Appended in the order of first's columns, so columnOf[t][c] leads from its column c to the
      // same name in trace t. If first has a, b and the trace b, a, the entry is 1, 0.
      columnOf[t].push_back(found->second);
    }
    // All of first's columns were found above, so with distinct names an extra column can exist
    // only when the counts differ.
    if (trace.columns.size() != first.columns.size())
      for (const std::string& name : trace.columns)
        if (std::find(first.columns.begin(), first.columns.end(), name) == first.columns.end())
          return result.error = differentAnalyses(
                     trace, trace.source + " has a column '" + name + "' that " + first.source + " has not"),
                 result;
    const std::optional<std::string> input = inputOf(trace);
    // A trace that names no genotype file is accepted, since there is nothing to compare.
    if (firstInput && input && *input != *firstInput)
      return result.error = differentAnalyses(
                 trace, "they were run on different genotype files ('" + *firstInput + "' and '" + *input + "')"),
             result;
    common = std::min(common, trace.samples());
    // Filled by position: source, samples, likelihood, acceptance, deviance. Reordering the
    // members of ChainInfo would break this. samples holds the trace's own length, not the common
    // one.
    s.chains.push_back({trace.source, trace.samples(), std::nullopt, {}, std::nullopt});
  }
  if (std::any_of(traces.begin(), traces.end(), [common](const Trace& t) { return t.samples() != common; })) {
    std::string lengths;
    for (const Trace& t : traces)
      lengths += (lengths.empty() ? "" : ", ") + t.source + " " + std::to_string(t.samples());
    s.notes.push_back("the chains are not equally long (" + lengths + " samples): the first " + std::to_string(common) +
                      " samples of each are used");
  }
  s.burnInFraction = burnInFraction;
  // Rounded down: a fraction of 0.25 of 1001 common samples drops 250 and uses 751.
  s.dropped = static_cast<std::size_t>(std::floor(burnInFraction * static_cast<double>(common)));
  if (s.dropped >= common) s.dropped = common - 1;
  s.used = common - s.dropped;

  // The limit applies to the ESS of all chains together, so four chains need 400.
  const double essLimit = kEssPerChainLimit * static_cast<double>(traces.size());
  for (std::size_t c = 0; c < first.columns.size(); ++c) {
    ChainDraws draws;
    for (std::size_t t = 0; t < traces.size(); ++t) {
      const std::vector<double>& column = traces[t].values[columnOf[t][c]];
      // Takes the samples from dropped up to common, so all chains hand over the same number of
      // draws whatever their own length.
      draws.emplace_back(column.begin() + static_cast<std::ptrdiff_t>(s.dropped),
                         column.begin() + static_cast<std::ptrdiff_t>(common));
    }
    ParameterSummary p;
    p.name = first.columns[c];
    p.stats = summarise(draws);
    // NaN makes these comparisons false, so a value that could not be computed raises
    // notComputable and not a threshold flag of its own.
    p.rhatHigh = p.stats.rhat >= kRhatLimit;
    p.essLow = p.stats.essBulk < essLimit || p.stats.essTail < essLimit;
    p.notComputable = std::isnan(p.stats.rhat) || std::isnan(p.stats.essBulk) || std::isnan(p.stats.essTail);
    // The limit is about 0.6767: a lower quantile of 0.67 is flagged, one of 0.70 is not.
    p.atBound = isNonMigrantRateColumn(p.name) && p.stats.q025 <= kNonMigrantLowerBound + kBoundMargin;
    // Both calls write into s.chains, which the loop over the traces has completed by now.
    if (p.name == kTotalLogLikelihoodColumn) {
      devianceOfChains(s, draws);
      if (traces.size() > 1) {
        s.compareLikelihoods = true;
        compareLikelihoods(s, draws);
      }
    }
    s.parameters.push_back(std::move(p));
  }
  return result;
}

bool Summary::anyApart() const {
  for (const ChainInfo& c : chains)
    if (c.likelihood && c.likelihood->apart) return true;
  return false;
}

// Both limits are themselves acceptable: 0.2 and 0.6 give no advice, 0.15 asks for a smaller
// delta.
std::string acceptanceAdvice(double rate, const std::string& deltaOption) {
  // A random-walk move accepted too rarely proposes too far; too often, too near.
  if (rate < kAcceptanceLow) return "below 20%: lower " + deltaOption;
  if (rate > kAcceptanceHigh) return "above 60%: raise " + deltaOption;
  return "";
}

std::vector<std::string> convergenceVerdict(const Summary& s) {
  const auto fixed = [](double x, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    return std::string(text);
  };
  const auto list = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
  };
  std::vector<std::string> problems;
  std::size_t high = 0, low = 0;
  const ParameterSummary* worst = nullptr;
  const ParameterSummary* least = nullptr;
  std::vector<std::string> notComputable, bound;
  const auto smallerEss = [](const ParameterSummary& p) { return std::min(p.stats.essBulk, p.stats.essTail); };
  for (const ParameterSummary& p : s.parameters) {
    high += p.rhatHigh;
    low += p.essLow;
    // Infinite and NaN values are left out of the search for the extreme, and the strict
    // comparison names the first column among equals.
    if (std::isfinite(p.stats.rhat) && (!worst || p.stats.rhat > worst->stats.rhat)) worst = &p;
    if (std::isfinite(smallerEss(p)) && (!least || smallerEss(p) < smallerEss(*least))) least = &p;
    if (p.notComputable) notComputable.push_back(p.name);
    if (p.atBound) bound.push_back(p.name);
  }
  if (high > 0 && worst)
    problems.push_back("R-hat 1.01 or more for " + std::to_string(high) + " of " + std::to_string(s.parameters.size()) +
                       " columns (largest " + fixed(worst->stats.rhat, "%.3f") + ", " + worst->name + ")");
  if (low > 0 && least)
    problems.push_back("ESS below 100 per chain (" + std::to_string(100 * s.chains.size()) + " in all) for " +
                       std::to_string(low) + " columns (smallest " + fixed(smallerEss(*least), "%.0f") + ", " +
                       least->name + ")");
  std::vector<std::string> apart;
  for (const ChainInfo& c : s.chains)
    if (c.likelihood && c.likelihood->apart) {
      const std::size_t slash = c.source.find_last_of('/');
      apart.push_back(slash == std::string::npos ? c.source : c.source.substr(slash + 1));
    }
  if (!apart.empty()) problems.push_back("chains apart from the others: " + list(apart));
  if (!notComputable.empty()) problems.push_back("not computable: " + list(notComputable));
  if (!bound.empty()) problems.push_back("interval at the 2/3 bound (not informed by the data): " + list(bound));

  std::vector<std::string> lines;
  if (problems.empty()) {
    lines.push_back("converged: no flags (R-hat below 1.01, ESS at least 100 per chain)");
  } else {
    lines.push_back("NOT CONVERGED: " + problems[0]);
    // The 15 spaces are as wide as "NOT CONVERGED: ", so the further problems line up under the
    // first.
    for (std::size_t k = 1; k < problems.size(); ++k) lines.push_back("               " + problems[k]);
    lines.push_back("Run longer (more iterations and a longer burn-in) before using these numbers.");
  }
  // Advice is given even when the chains have converged, since it rests on the acceptance rates
  // alone.
  std::vector<std::string> advice;
  for (const ChainInfo& c : s.chains)
    for (const auto& [name, rate, option] : {std::tuple{"allele_frequency", c.acceptance.alleleFrequency, "--delta-p"},
                                             std::tuple{"inbreeding", c.acceptance.inbreeding, "--delta-f"},
                                             std::tuple{"migration_rate", c.acceptance.migrationRate, "--delta-m"}})
      if (rate && !acceptanceAdvice(*rate, option).empty())
        advice.push_back(std::string(name) + ": " + acceptanceAdvice(*rate, option));
  // unique removes only neighbours that are equal, so the sort has to come first. The text names
  // no chain, so several chains with the same advice yield one line.
  std::sort(advice.begin(), advice.end());
  advice.erase(std::unique(advice.begin(), advice.end()), advice.end());
  for (const std::string& a : advice) lines.push_back("advice: " + a);
  return lines;
}

// A low ESS, a rate at its bound or an uncomputable value does not count here, as none of them
// shows the chains differing.
bool chainsDisagree(const Summary& s) {
  return s.anyApart() ||
         std::any_of(s.parameters.begin(), s.parameters.end(), [](const ParameterSummary& p) { return p.rhatHigh; });
}

void writeSummaryTable(std::ostream& out, const Summary& s) {
  out << s.chains.size() << (s.chains.size() == 1 ? " chain" : " chains") << ", " << s.used << " samples each";
  // used + dropped is the common length, which can be less than a trace holds.
  if (s.dropped) out << " (the first " << s.dropped << " of " << s.used + s.dropped << " dropped as burn-in)";
  out << '\n';
  std::size_t width = 9;
  for (const ParameterSummary& p : s.parameters) width = std::max(width, p.name.size());
  // Right-aligned, and never touching the cell before.
  const auto cell = [&](const std::string& text, std::size_t w) {
    out << std::string(w > text.size() ? w - text.size() : 1, ' ') << text;
  };
  out << "parameter" << std::string(width - 9, ' ');
  for (const char* heading : {"mean", "sd", "q2.5", "q97.5"}) cell(heading, 13);
  for (const char* heading : {"rhat", "ess_bulk", "ess_tail"}) cell(heading, 10);
  out << "  flags\n";
  bool anyR = false, anyE = false, anyB = false, anyNA = false;
  for (const ParameterSummary& p : s.parameters) {
    out << p.name << std::string(width - p.name.size(), ' ');
    for (const double x : {p.stats.mean, p.stats.sd, p.stats.q025, p.stats.q975}) cell(tableNumber(x, "%.6g"), 13);
    // Cut, not rounded, to three decimals: a value shown as 1.010 is flagged.
    cell(tableNumber(std::floor(p.stats.rhat * 1000) / 1000, "%.3f"), 10);
    cell(tableNumber(p.stats.essBulk, "%.0f"), 10);
    cell(tableNumber(p.stats.essTail, "%.0f"), 10);
    const std::string flags = flagsOf(p);
    if (!flags.empty()) out << "  " << flags;
    out << '\n';
    anyR |= p.rhatHigh;
    anyE |= p.essLow;
    anyB |= p.atBound;
    anyNA |= p.notComputable;
  }
  if (anyR || anyE || anyB || anyNA) out << '\n';
  if (anyR)
    out << "R-hat: R-hat at or above 1.01: the chains do not agree on the distribution; run longer, or\n"
           "       suspect several modes.\n";
  if (anyE)
    out << "ESS:   bulk or tail ESS below 100 per chain (" << tableNumber(kEssPerChainLimit * s.chains.size(), "%.0f")
        << " in all): too few independent samples for a\n"
           "       reliable mean or interval; run longer.\n";
  if (anyB)
    out << "bound: a non-migrant rate whose 95% interval reaches within 0.01 of its lower bound 2/3:\n"
           "       the data do not inform this rate, the bound does.\n";
  if (anyNA)
    out << "NA:    not computable: the column is constant, holds NaN or infinite values, or the\n"
           "       chains are too short.\n";
  if (s.compareLikelihoods) {
    out << "\nMean " << kTotalLogLikelihoodColumn << " per chain, against the other chains' mean and sd:\n";
    for (const ChainInfo& c : s.chains) {
      // summariseTraces sets the likelihood of every chain when it sets compareLikelihoods, so
      // this needs no test. A Summary built elsewhere must keep to that.
      const ChainLikelihood& l = *c.likelihood;
      out << "  " << c.source << ": " << tableNumber(l.mean, "%.6g") << " (others " << tableNumber(l.othersMean, "%.6g")
          << ", sd " << tableNumber(l.othersSd, "%.6g") << ")";
      // Being apart does not say which side is worse; the deviance decides, as the chain with the
      // lowest one sits in the better mode.
      if (l.apart)
        out << (c.deviance && c.deviance->lowest ? "  apart: this chain has the lowest deviance, the others may be "
                                                   "stuck in worse modes"
                                                 : "  apart: this chain may be stuck in another mode");
      out << '\n';
    }
  }
  if (s.lowestDeviance) {
    out << "\nDeviance per chain (D = -2 x mean " << kTotalLogLikelihoodColumn << "; sd and 95% interval of -2 "
        << kTotalLogLikelihoodColumn << "):\n";
    for (const ChainInfo& c : s.chains) {
      const ChainDeviance& d = *c.deviance;
      out << "  " << c.source << ": D " << tableNumber(d.deviance, "%.6g") << ", sd " << tableNumber(d.sd, "%.6g")
          << ", 95% " << tableNumber(d.q025, "%.6g") << " to " << tableNumber(d.q975, "%.6g");
      if (s.chains.size() > 1) {
        // lowest comes first because the lowest chain normally has withLowest set as well.
        if (d.lowest)
          out << "  lowest";
        else if (d.withLowest)
          out << "  in the mode of the lowest";
      }
      out << '\n';
    }
    if (s.anyApart()) {
      const ChainInfo& best = s.chains[*s.lowestDeviance];
      std::string same, worse;
      for (const ChainInfo& c : s.chains) {
        // The best chain is named in the sentence itself, so it goes into neither list.
        if (c.deviance->lowest) continue;
        std::string& list = c.deviance->withLowest ? same : worse;
        list += (list.empty() ? "" : ", ") + c.source;
      }
      out << "Chains disagree: the chain with the lowest deviance is " << best.source
          << " (D = " << tableNumber(best.deviance->deviance, "%.6g") << ")";
      if (!same.empty()) out << "; in its mode: " << same;
      if (!worse.empty()) out << "; likely stuck in worse modes: " << worse;
      out << ".\nRun longer (more iterations, a longer burn-in) and more chains; or keep " << best.source
          << " and the chains in its mode, not the pooled numbers.\n";
    }
  }
  bool anyAcceptance = false;
  for (const ChainInfo& c : s.chains)
    anyAcceptance |= c.acceptance.alleleFrequency || c.acceptance.inbreeding || c.acceptance.migrationRate;
  if (anyAcceptance) {
    out << "\nAcceptance rates per chain:\n";
    for (const ChainInfo& c : s.chains) {
      out << "  " << c.source << ':';
      const auto rate = [&](const char* move, const std::optional<double>& r, const char* option) {
        if (!r) return;
        // Rates are fractions: 0.234 prints as 23.4%, while the advice gets the fraction itself.
        out << ' ' << move << ' ' << tableNumber(100 * *r, "%.1f") << '%';
        const std::string advice = acceptanceAdvice(*r, option);
        if (!advice.empty()) out << " (" << advice << ')';
      };
      rate("allele frequencies", c.acceptance.alleleFrequency, "--delta-p");
      rate("inbreeding", c.acceptance.inbreeding, "--delta-f");
      rate("migration rates", c.acceptance.migrationRate, "--delta-m");
      // Reached for a chain without rates when at least one other has some; the whole section is
      // left out when none has.
      if (!c.acceptance.alleleFrequency && !c.acceptance.inbreeding && !c.acceptance.migrationRate)
        out << " not known (no report with the change counts)";
      out << '\n';
    }
  }
}

// The values follow the order of the heading, so both must change together. Unlike the table it
// gives no flags and does not cut R-hat to three decimals.
void writeSummaryTsv(std::ostream& out, const Summary& s) {
  out << "parameter\tmean\tsd\tq2.5\tq97.5\trhat\tess_bulk\tess_tail\n";
  for (const ParameterSummary& p : s.parameters) {
    out << p.name;
    for (const double x :
         {p.stats.mean, p.stats.sd, p.stats.q025, p.stats.q975, p.stats.rhat, p.stats.essBulk, p.stats.essTail})
      out << '\t' << (std::isnan(x) ? std::string("NA") : formatReal(x));
    out << '\n';
  }
}

}  // namespace migrastat::diagnose
