// The several-chain summary: how traces are matched up, the burn-in cut,
// the flags of a doubtful run and the two written forms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnose/chain_summary.h"
#include "diagnose/trace_file.h"

namespace migrastat::diagnose {
namespace {

// The build has to define this macro as the folder of the reference traces and their expected
// results.
const std::string kVectors = MIGRASTAT_DIAGNOSE_VECTORS_DIR;

// Builds a trace in memory, with values[c] holding the samples of columns[c]. The states run 10,
// 20, 30 and so on for the length of the first column, so at least one column is required: front()
// on an empty vector is undefined.
Trace traceOf(const std::string& source, const std::vector<std::string>& columns,
              const std::vector<std::vector<double>>& values) {
  Trace t;
  t.source = source;
  t.stateName = "state";
  t.columns = columns;
  t.values = values;
  for (std::size_t k = 0; k < values.front().size(); ++k) t.states.push_back(static_cast<std::int64_t>(k + 1) * 10);
  return t;
}

// A deterministic wiggle of n draws around centre, spread about sd.
std::vector<double> wiggle(std::size_t n, double centre, double sd, unsigned phase) {
  // Being a pure function of its arguments, it lets tests compare results exactly. The draws stay
  // within sd of centre, which puts their real standard deviation nearer 0.7 sd; different phases
  // keep chains from being copies of each other.
  std::vector<double> x;
  for (std::size_t k = 0; k < n; ++k)
    x.push_back(centre + sd * std::sin(0.7 * static_cast<double>(k * 7 + phase * 13) + phase));
  return x;
}

// Works on its own copy, so one base trace can be given several input names. The input line sits
// between two other comment lines and has to be picked out from them.
Trace withInput(Trace trace, const std::string& input) {
  trace.comments = {" migrastat-cli 1.2", " input: " + input, " seed: 10"};
  return trace;
}

// The reference points into the summary passed in, so that summary must outlive its use. An absent
// name throws, which fails the test with the name in the message.
const ParameterSummary& column(const Summary& s, const std::string& name) {
  for (const ParameterSummary& p : s.parameters)
    if (p.name == name) return p;
  throw std::runtime_error("no column " + name);
}

TEST(ChainSummary, TracesAreMatchedByColumnNameAndMismatchesRefused) {
  const Trace a = traceOf("a.log", {"x", "y"}, {{1, 2, 3, 4}, {5, 6, 7, 9}});
  // The same numbers as a with the columns in the other order; matching by position would mix x
  // with y.
  const Trace swapped = traceOf("b.log", {"y", "x"}, {{5, 6, 7, 9}, {1, 2, 3, 4}});
  const SummaryOrError both = summariseTraces({a, swapped}, 0.0);
  ASSERT_EQ(both.error, "");
  // Pairing a with itself gives the result that correct matching must reproduce exactly, including
  // the column order, which follows the first trace.
  const SummaryOrError same = summariseTraces({a, a}, 0.0);
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(both.summary.parameters[c].name, same.summary.parameters[c].name);
    EXPECT_EQ(both.summary.parameters[c].stats.mean, same.summary.parameters[c].stats.mean);
    EXPECT_EQ(both.summary.parameters[c].stats.q975, same.summary.parameters[c].stats.q975);
  }

  // One entry for each ground of refusal: nothing to summarise, a column lacking in the later
  // trace, a column extra in it, and differing input names. The whole message is compared, so a
  // change of wording must be made here too.
  const std::pair<std::vector<Trace>, std::string> refused[] = {
      {{}, "no traces"},
      {{a, traceOf("d.log", {"x"}, {{1, 2, 3, 4}})},
       "a.log and d.log are traces of different analyses: d.log has no column 'y' (a.log has); diagnose "
       "summarises the chains of one analysis"},
      {{a, traceOf("e.log", {"x", "y", "z"}, {{1, 2, 3, 4}, {5, 6, 7, 9}, {0, 0, 0, 1}})},
       "a.log and e.log are traces of different analyses: e.log has a column 'z' that a.log has not; diagnose "
       "summarises the chains of one analysis"},
      {{withInput(a, "cats.txt"), withInput(swapped, "dogs.txt")},
       "a.log and b.log are traces of different analyses: they were run on different genotype files ('cats.txt' "
       "and 'dogs.txt'); diagnose summarises the chains of one analysis"},
  };
  for (const auto& [traces, message] : refused) EXPECT_EQ(summariseTraces(traces, 0.0).error, message);
  // The same genotype file, or a trace that names none: one analysis.
  EXPECT_EQ(summariseTraces({withInput(a, "cats.txt"), withInput(swapped, "cats.txt"), a}, 0.0).error, "");
  EXPECT_EQ(summariseTraces({a}, 1.0).error, "the burn-in fraction must be at least 0 and below 1");
  EXPECT_EQ(summariseTraces({a}, -0.1).error, "the burn-in fraction must be at least 0 and below 1");
  // NaN fails every ordered comparison, so a check that only looks for values below 0 or from 1
  // upwards would let it through.
  EXPECT_EQ(summariseTraces({a}, NAN).error, "the burn-in fraction must be at least 0 and below 1");
}

// Chains of unequal length: the samples they all have, from their starts, with a note.
TEST(ChainSummary, ChainsOfUnequalLengthAreSummarisedOverTheShortest) {
  const std::vector<double> x = wiggle(40, 1.0, 0.5, 1), y = wiggle(40, -3.0, 2.0, 2), z = wiggle(40, 0.5, 1.0, 3);
  const Trace longer = traceOf("long.log", {"x"}, {x});
  const Trace shorter = traceOf("short.log", {"x"}, {std::vector<double>(y.begin(), y.begin() + 30)});
  // Carries the source name of the longer chain but only its first 30 samples, so the expected
  // summary starts from what the cut should leave.
  const Trace cut = traceOf("long.log", {"x"}, {std::vector<double>(x.begin(), x.begin() + 30)});
  const SummaryOrError unequal = summariseTraces({longer, shorter, traceOf("z.log", {"x"}, {z})}, 0.1);
  const SummaryOrError expected =
      summariseTraces({cut, shorter, traceOf("z.log", {"x"}, {std::vector<double>(z.begin(), z.begin() + 30)})}, 0.1);
  ASSERT_EQ(unequal.error, "");
  EXPECT_EQ(unequal.summary.notes,
            std::vector<std::string>{"the chains are not equally long (long.log 40, short.log 30, z.log 40 samples): "
                                     "the first 30 samples of each are used"});
  EXPECT_TRUE(expected.summary.notes.empty());
  // The burn-in is taken from the common length: a tenth of 30 is 3, leaving 27. Taken from the 40
  // samples of the longer chains it would be 4.
  EXPECT_EQ(unequal.summary.dropped, 3u);
  EXPECT_EQ(unequal.summary.used, 27u);
  const QuantitySummary &a = unequal.summary.parameters[0].stats, &b = expected.summary.parameters[0].stats;
  EXPECT_EQ(a.mean, b.mean);
  EXPECT_EQ(a.sd, b.sd);
  EXPECT_EQ(a.rhat, b.rhat);
  EXPECT_EQ(a.essBulk, b.essBulk);
}

// Dropping a fraction is the same as summarising the traces that begin after it.
TEST(ChainSummary, BurnInDropsTheSameShareOfEveryChain) {
  std::vector<Trace> full, cut;
  for (unsigned k = 0; k < 3; ++k) {
    // The phases differ between chains and between the two columns, so neither a swapped chain nor
    // a swapped column gives equal numbers by chance.
    const std::vector<double> x = wiggle(40, 1.0, 0.5, k), y = wiggle(40, -3.0, 2.0, k + 5);
    full.push_back(traceOf("t" + std::to_string(k), {"x", "y"}, {x, y}));
    cut.push_back(
        traceOf("t" + std::to_string(k), {"x", "y"},
                {std::vector<double>(x.begin() + 10, x.end()), std::vector<double>(y.begin() + 10, y.end())}));
  }
  // 0.26 of 40 is 10.4, which is rounded down to 10; the cut traces therefore begin at the
  // eleventh draw.
  const SummaryOrError dropped = summariseTraces(full, 0.26);  // floor(10.4)
  // The cut traces count their states from 10 again while the full ones are at 110 by then, so
  // equal results also show that the state numbers do not enter these statistics.
  const SummaryOrError expected = summariseTraces(cut, 0.0);
  ASSERT_EQ(dropped.error, "");
  EXPECT_EQ(dropped.summary.dropped, 10u);
  EXPECT_EQ(dropped.summary.used, 30u);
  for (std::size_t c = 0; c < 2; ++c) {
    const QuantitySummary &a = dropped.summary.parameters[c].stats, &b = expected.summary.parameters[c].stats;
    EXPECT_EQ(a.mean, b.mean);
    EXPECT_EQ(a.sd, b.sd);
    EXPECT_EQ(a.q025, b.q025);
    EXPECT_EQ(a.rhat, b.rhat);
    EXPECT_EQ(a.essBulk, b.essBulk);
    EXPECT_EQ(a.essTail, b.essTail);
  }
}

// Chain files are numbered from 1. A read error is reported as a failure without stopping, and
// whatever trace came back is still added, so the set keeps its size.
std::vector<Trace> readSet(const std::string& name, int chains) {
  std::vector<Trace> traces;
  for (int k = 1; k <= chains; ++k) {
    TraceOrError t = readTraceFile(kVectors + "/" + name + "-" + std::to_string(k) + ".log");
    EXPECT_EQ(t.error, "");
    traces.push_back(std::move(t.trace));
  }
  return traces;
}

// On the reference sets: the stuck chain's column has a high R-hat, the
// strongly autocorrelated column too few effective samples, the bounded rate
// is well away from 2/3, and the constant column is not computable.
TEST(ChainSummary, FlagsOnTheReferenceSets) {
  const Summary shifted = summariseTraces(readSet("shifted", 4), 0.0).summary;
  EXPECT_TRUE(column(shifted, "mu").rhatHigh);
  EXPECT_FALSE(shifted.compareLikelihoods);

  const Summary ar1 = summariseTraces(readSet("ar1", 4), 0.0).summary;
  // The limit is 100 per chain, so four chains need 400 in all and 76 is far below.
  EXPECT_TRUE(column(ar1, "b").essLow);  // bulk ESS 76 of 4 chains
  EXPECT_FALSE(column(ar1, "a").essLow);
  EXPECT_FALSE(column(ar1, "a").rhatHigh);
  EXPECT_FALSE(column(ar1, "m[P1][P1]").atBound);
  EXPECT_TRUE(ar1.compareLikelihoods);

  const Summary ties = summariseTraces(readSet("ties", 3), 0.0).summary;
  // A constant column has no variance to compare between chains, and a NaN spoils the sums; both
  // have to be marked as such and not pass as converged.
  EXPECT_TRUE(column(ties, "constant").notComputable);
  EXPECT_TRUE(column(ties, "withnan").notComputable);
  EXPECT_FALSE(column(ties, "counts").notComputable);
}

TEST(ChainSummary, NonMigrantRateNearItsBoundIsFlaggedOthersNot) {
  // q2.5 of the pooled draws (low + 2.5e-6) against 2/3 + 0.01.
  const std::pair<double, bool> cases[] = {{0.670, true}, {2.0 / 3.0 + 0.0099, true}, {0.6768, false}, {0.9, false}};
  for (const auto& [low, flagged] : cases) {
    std::vector<double> x(40);
    // Forty evenly spaced draws from low to low + 1e-4, so the 2.5% quantile lies 0.025 of that
    // width above low.
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = low + 1e-4 * static_cast<double>(k) / 39.0;
    // All three columns hold the same draws, so only the name can make the difference: the flag is
    // for a rate with the same population in both brackets, here a label with a blank in it.
    const Summary s = summariseTraces({traceOf("t", {"m[A b][A b]", "m[A][B]", "F[A]"}, {x, x, x})}, 0.0).summary;
    EXPECT_EQ(column(s, "m[A b][A b]").atBound, flagged) << low;
    EXPECT_FALSE(column(s, "m[A][B]").atBound);
    EXPECT_FALSE(column(s, "F[A]").atBound);
  }
}

TEST(ChainSummary, AChainWhoseMeanLogLikelihoodStandsApartIsFlagged) {
  std::vector<Trace> traces;
  // The draws swing by at most 10 around their centre, so a chain centred 30 lower does not
  // overlap the other three.
  for (unsigned k = 0; k < 4; ++k)
    traces.push_back(traceOf("chain" + std::to_string(k), {"logL"}, {wiggle(50, k == 2 ? -1530 : -1500, 10, k)}));
  const Summary s = summariseTraces(traces, 0.0).summary;
  ASSERT_TRUE(s.compareLikelihoods);
  for (unsigned k = 0; k < 4; ++k) {
    // Asserted before the next line dereferences the optional, which would be undefined if it were
    // empty.
    ASSERT_TRUE(s.chains[k].likelihood.has_value());
    EXPECT_EQ(s.chains[k].likelihood->apart, k == 2) << k;
  }
  // With the chains in one mode nothing stands apart.
  traces[2] = traceOf("chain2", {"logL"}, {wiggle(50, -1500, 10, 2)});
  for (const ChainInfo& c : summariseTraces(traces, 0.0).summary.chains) EXPECT_FALSE(c.likelihood->apart);
}

// The deviance of every chain against deviance-from-traces.py's exact
// computation from the same traces (NAME.deviance.tsv).
TEST(ChainSummary, DevianceMatchesAnIndependentComputation) {
  // Each set has a table with one row per chain, in the order in which readSet loads the traces.
  for (const auto& [set, chains] : {std::pair<const char*, int>{"run", 4}, {"ar1", 4}}) {
    const Summary s = summariseTraces(readSet(set, chains), 0.0).summary;
    std::ifstream in(kVectors + "/" + set + ".deviance.tsv");
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << set;
    EXPECT_EQ(line, "trace\tD\tsd\tq2.5\tq97.5");
    double lowest = INFINITY;
    for (int k = 0; k < chains; ++k) {
      ASSERT_TRUE(std::getline(in, line)) << set;
      std::istringstream fields(line);
      std::string name;
      // Filled in the order of the header checked above: D, sd, q2.5, q97.5. The array got must
      // keep the same order.
      double expected[4];
      fields >> name >> expected[0] >> expected[1] >> expected[2] >> expected[3];
      ASSERT_TRUE(s.chains[k].deviance.has_value());
      const ChainDeviance& d = *s.chains[k].deviance;
      EXPECT_NE(s.chains[k].source.find(name), std::string::npos) << name;
      const double got[4] = {d.deviance, d.sd, d.q025, d.q975};
      // The tolerance is relative and amounts to some 45 units of double rounding, so it allows
      // for a different order of summation but not for a different formula.
      for (int m = 0; m < 4; ++m) EXPECT_NEAR(got[m], expected[m], 1e-14 * std::fabs(expected[m])) << name << ' ' << m;
      lowest = std::min(lowest, expected[0]);
    }
    ASSERT_TRUE(s.lowestDeviance.has_value());
    // Exact where the comparison above has a tolerance: the D of the chosen chain must equal the
    // smallest one in the table to the last bit.
    EXPECT_EQ(s.chains[*s.lowestDeviance].deviance->deviance, lowest) << set;
  }
}

// The casitas pattern: the chain in the best mode is the one that stands
// apart; the text must send the user to it, not away from it. With two
// chains in the best mode and two worse ones, the verdict names which are
// which.
TEST(ChainSummary, ApartChainsAreToldFromTheBestModeByTheirDeviance) {
  std::vector<Trace> traces;
  // Deviance is minus twice the log-likelihood, so a chain centred on -1470 has a D near 2940 and
  // those on -1500 have one near 3000. The higher likelihood is the lower deviance.
  for (unsigned k = 0; k < 4; ++k)
    traces.push_back(traceOf("chain" + std::to_string(k), {"logL"}, {wiggle(50, k == 1 ? -1470 : -1500, 10, k)}));
  Summary s = summariseTraces(traces, 0.0).summary;
  ASSERT_TRUE(s.chains[1].likelihood->apart);
  EXPECT_EQ(s.lowestDeviance, 1u);
  std::ostringstream table;
  writeSummaryTable(table, s);
  std::string t = table.str();
  // Running on to the start of the chain2 line pins the remark to chain1, the chain listed just
  // before it.
  EXPECT_NE(t.find("  apart: this chain has the lowest deviance, the others may be stuck in worse modes\n  chain2:"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  chain1: D 2940.01, sd 14.2915, 95% 2920.1 to 2959.89  lowest\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Chains disagree: the chain with the lowest deviance is chain1 (D = 2940.01); likely stuck in worse "
                   "modes: chain0, chain2, chain3.\nRun longer"),
            std::string::npos)
      << t;

  // One unit below chain1 in log-likelihood puts chain3 at a D near 2942: not the lowest, yet
  // within the spread of the best mode, so it must be grouped with chain1 and not with the stuck
  // chains.
  traces[3] = traceOf("chain3", {"logL"}, {wiggle(50, -1471, 10, 3)});
  s = summariseTraces(traces, 0.0).summary;
  // Empties the stream; otherwise the searches below could be satisfied by text from the first
  // table.
  table.str("");
  writeSummaryTable(table, s);
  t = table.str();
  EXPECT_NE(t.find("  apart: this chain may be stuck in another mode"), std::string::npos) << t;
  EXPECT_NE(t.find("lowest deviance is chain1 (D = 2940.01); in its mode: chain3; likely stuck in worse modes: chain0, "
                   "chain2."),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  chain3: D 2942"), std::string::npos) << t;
  // chain3 is the last chain listed, so its remark is directly followed by the verdict.
  EXPECT_NE(t.find("  in the mode of the lowest\nChains disagree"), std::string::npos) << t;

  // Chains in one mode: no verdict, and a single chain gets its deviance alone.
  traces = {traceOf("only", {"logL"}, {wiggle(50, -1500, 10, 0)})};
  s = summariseTraces(traces, 0.0).summary;
  table.str("");
  writeSummaryTable(table, s);
  t = table.str();
  EXPECT_NE(t.find("Deviance per chain"), std::string::npos) << t;
  EXPECT_EQ(t.find("Chains disagree"), std::string::npos) << t;
  // With one chain there is nothing to compare, so the marker that ends a line with "lowest" must
  // be absent too.
  EXPECT_EQ(t.find("lowest\n"), std::string::npos) << t;
}

TEST(ChainSummary, AcceptanceAdviceOutsideTwentyToSixtyPercent) {
  // Both limits belong to the accepted range: 0.2 and 0.6 give no advice, 0.1999 and 0.61 do. The
  // option name is passed in, so one function serves the different step sizes.
  const std::pair<double, const char*> cases[] = {
      {0.05, "below 20%: lower --delta-m"}, {0.1999, "below 20%: lower --delta-m"}, {0.2, ""}, {0.45, ""}, {0.6, ""},
      {0.61, "above 60%: raise --delta-m"}, {1.0, "above 60%: raise --delta-m"}};
  for (const auto& [rate, advice] : cases) EXPECT_EQ(acceptanceAdvice(rate, "--delta-m"), advice) << rate;
}

TEST(ChainSummary, TableAndTsvCarryTheFlagsAndNumbers) {
  std::vector<Trace> traces = readSet("shifted", 4);
  SummaryOrError r = summariseTraces(traces, 0.0);
  ASSERT_EQ(r.error, "");
  // Rates are filled in by hand after the summary is made. Chain 0 gets one rate above the range
  // and one within it, chain 1 one below, and the last two none, so the table has to show advice,
  // a bare percentage and "not known" side by side.
  r.summary.chains[0].acceptance.migrationRate = 0.7;
  r.summary.chains[0].acceptance.inbreeding = 0.3;
  r.summary.chains[1].acceptance.alleleFrequency = 0.1;
  std::ostringstream table, tsv;
  writeSummaryTable(table, r.summary);
  writeSummaryTsv(tsv, r.summary);
  const std::string t = table.str();
  EXPECT_EQ(t.substr(0, t.find('\n')), "4 chains, 300 samples each");
  EXPECT_NE(t.find("R-hat: R-hat at or above 1.01"), std::string::npos) << t;
  EXPECT_NE(t.find("migration rates 70.0% (above 60%: raise --delta-m)"), std::string::npos) << t;
  // 30% is within the range, so the next rate follows with no advice between them. Inbreeding is
  // printed first although it was set second.
  EXPECT_NE(t.find(": inbreeding 30.0% migration rates"), std::string::npos) << t;
  EXPECT_NE(t.find("allele frequencies 10.0% (below 20%: lower --delta-p)"), std::string::npos) << t;
  EXPECT_NE(t.find("shifted-3.log: not known (no report with the change counts)\n"), std::string::npos) << t;

  std::istringstream lines(tsv.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "parameter\tmean\tsd\tq2.5\tq97.5\trhat\tess_bulk\tess_tail");
  std::getline(lines, line);
  std::istringstream fields(line);
  std::vector<std::string> cells;
  for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
  ASSERT_EQ(cells.size(), 8u);
  EXPECT_EQ(cells[0], "mu");
  double rhat = 0;
  ASSERT_TRUE(parseTraceReal(cells[5], rhat));
  // Exact equality after parsing means that the TSV must write enough digits to restore the same
  // double; a rounded figure as in the table would fail.
  EXPECT_EQ(rhat, column(r.summary, "mu").stats.rhat);  // round-trip digits

  std::ostringstream naTsv;
  writeSummaryTsv(naTsv, summariseTraces(readSet("ties", 3), 0.0).summary);
  // Mean, sd and quantiles of a constant column are still written, with an sd of 0.0; only R-hat
  // and the two effective sample sizes become NA.
  EXPECT_NE(naTsv.str().find("\nconstant\t0.25\t0.0\t0.25\t0.25\tNA\tNA\tNA\n"), std::string::npos) << naTsv.str();
}

}  // namespace
// The verdict at the end of run --chains, case by case on made-up summaries:
// the first problem after "NOT CONVERGED: ", the others aligned below it.
TEST(ChainSummary, VerdictNamesEveryProblemInTurn) {
  // Derives the R-hat and ESS flags from the numbers, using the limits for two chains, so 200 in
  // all: 50 and 20 are low, 800 is not. Tail ESS is set one above bulk, which makes bulk the
  // smaller figure, the one a verdict has to quote. The bound flag is given directly.
  const auto parameter = [](const std::string& name, double rhat, double ess, bool bound) {
    ParameterSummary p;
    p.name = name;
    p.stats.rhat = rhat;
    p.stats.essBulk = ess;
    p.stats.essTail = ess + 1;
    p.rhatHigh = rhat >= kRhatLimit;
    p.essLow = ess < 2 * kEssPerChainLimit;
    p.atBound = bound;
    return p;
  };
  const auto summary = [&](std::vector<ParameterSummary> parameters, bool apart) {
    Summary s;
    s.chains.resize(2);
    // The sources carry a folder, whereas the verdict is expected to name a chain by its file name
    // alone.
    s.chains[0].source = "out/r.seed10.trace.log";
    s.chains[1].source = "out/r.seed11.trace.log";
    s.chains[1].likelihood = ChainLikelihood{-10, -5, 1, apart};
    // Both chains accept too few migration changes, 10% and 15%, yet the advice is expected once
    // and not per chain.
    s.chains[0].acceptance.migrationRate = 0.1;
    s.chains[1].acceptance.migrationRate = 0.15;
    s.parameters = std::move(parameters);
    return s;
  };
  const std::string advice = "advice: migration_rate: below 20%: lower --delta-m";
  // Expected only after a problem. The advice on acceptance, in contrast, closes the converged
  // verdict as well.
  const std::string rest = "Run longer (more iterations and a longer burn-in) before using these numbers.";
  struct Case {
    const char* name;
    Summary summary;
    std::vector<std::string> verdict;
    bool disagree;
  };
  // In RhatAndEss, 1.2 and 1.5 pass the limit and logL at 1.001 does not, hence 2 of 3 columns,
  // with 1.500 the largest; of the ESS values 50 and 20 the smallest is quoted. AtTheBound is not
  // converged but no disagreement either: both chains can agree on a rate that the data do not
  // inform.
  const Case cases[] = {
      {"Agreeing",
       summary({parameter("m[A][A]", 1.001, 900, false), parameter("m[B][A]", 1.002, 800, false)}, false),
       {"converged: no flags (R-hat below 1.01, ESS at least 100 per chain)", advice},
       false},
      {"RhatAndEss",
       summary({parameter("m[A][A]", 1.2, 50, false), parameter("m[B][A]", 1.5, 20, false),
                parameter("logL", 1.001, 900, false)},
               false),
       {"NOT CONVERGED: R-hat 1.01 or more for 2 of 3 columns (largest 1.500, m[B][A])",
        "               ESS below 100 per chain (200 in all) for 2 columns (smallest 20, m[B][A])", rest, advice},
       true},
      {"ChainApart",
       summary({parameter("m[A][A]", 1.001, 900, false)}, true),
       {"NOT CONVERGED: chains apart from the others: r.seed11.trace.log", rest, advice},
       true},
      {"AtTheBound",
       summary({parameter("m[A][A]", 1.001, 900, true), parameter("m[B][B]", 1.001, 900, true)}, false),
       {"NOT CONVERGED: interval at the 2/3 bound (not informed by the data): m[A][A], m[B][B]", rest, advice},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convergenceVerdict(c.summary), c.verdict);
    // A separate question from the verdict: high R-hat or a chain standing apart counts as
    // disagreement, an interval at the bound alone does not.
    EXPECT_EQ(chainsDisagree(c.summary), c.disagree);
  }
}

}  // namespace migrastat::diagnose
