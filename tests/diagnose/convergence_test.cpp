// The diagnostics against the values R's posterior package (1.4.0) computes
// for the committed trace sets (tests/diagnose/vectors, made by
// make-vectors.R; the set "run", four short chains of the bundled example as
// run --chains writes them, by make-run-vectors.sh). Largest relative differences seen: R-hat 2e-16, bulk ESS
// 2e-15, tail ESS 5e-15 (the transforms round differently), quantiles 1.4e-16,
// mean and sd none; the tolerances below leave a little room for that.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnose/chain_summary.h"
#include "diagnose/convergence.h"
#include "diagnose/normal_quantile.h"
#include "diagnose/trace_file.h"

namespace migrastat::diagnose {
namespace {

const std::string kVectors = MIGRASTAT_DIAGNOSE_VECTORS_DIR;

struct Expected {
  std::string name;
  std::vector<double> values;  // mean sd q2.5 q97.5 rhat ess_bulk ess_tail; NaN for NA
};

std::vector<Expected> readExpected(const std::string& set) {
  std::ifstream in(kVectors + "/" + set + ".expected.tsv");
  std::vector<Expected> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Expected e;
    std::getline(fields, e.name, '\t');
    for (std::string field; std::getline(fields, field, '\t');) {
      double x = 0;
      e.values.push_back(field == "NA" ? NAN : (parseTraceReal(field, x) ? x : -12345.0));
    }
    rows.push_back(e);
  }
  return rows;
}

void expectClose(double actual, double expected, double tolerance, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual << " where R gives NA";
    return;
  }
  const double scale = std::max(std::fabs(expected), 1e-300);
  EXPECT_LE(std::fabs(actual - expected) / scale, tolerance)
      << what << ": " << actual << " against " << expected << " (relative " << std::fabs(actual - expected) / scale
      << ")";
}

struct VectorSet {
  std::string name;
  int chains;
};

class AgainstR : public ::testing::TestWithParam<VectorSet> {};

TEST_P(AgainstR, EveryColumnMatchesPosterior) {
  const VectorSet set = GetParam();
  std::vector<Trace> traces;
  for (int k = 1; k <= set.chains; ++k) {
    TraceOrError t = readTraceFile(kVectors + "/" + set.name + "-" + std::to_string(k) + ".log");
    ASSERT_EQ(t.error, "");
    traces.push_back(std::move(t.trace));
  }
  const SummaryOrError s = summariseTraces(traces, 0.0);
  ASSERT_EQ(s.error, "");
  const std::vector<Expected> expected = readExpected(set.name);
  ASSERT_EQ(s.summary.parameters.size(), expected.size());
  const char* names[] = {"mean", "sd", "q2.5", "q97.5", "rhat", "ess_bulk", "ess_tail"};
  const double tolerance[] = {1e-15, 1e-15, 1e-15, 1e-15, 1e-14, 1e-13, 1e-13};
  for (std::size_t c = 0; c < expected.size(); ++c) {
    const ParameterSummary& p = s.summary.parameters[c];
    ASSERT_EQ(p.name, expected[c].name);
    const QuantitySummary& q = p.stats;
    const double actual[] = {q.mean, q.sd, q.q025, q.q975, q.rhat, q.essBulk, q.essTail};
    for (int k = 0; k < 7; ++k)
      expectClose(actual[k], expected[c].values[k], tolerance[k], set.name + " " + p.name + " " + names[k]);
  }
}

INSTANTIATE_TEST_SUITE_P(Vectors, AgainstR,
                         ::testing::Values(VectorSet{"ar1", 4}, VectorSet{"shifted", 4}, VectorSet{"short", 2},
                                           VectorSet{"single", 1}, VectorSet{"ties", 3}, VectorSet{"run", 4}),
                         [](const auto& info) { return info.param.name; });

TEST(NormalQuantile, MatchesKnownValuesAndIsSymmetric) {
  // Values of R's qnorm, 17 digits.
  const std::pair<double, double> cases[] = {{0.025, -1.9599639845400538},
                                             {0.975, 1.9599639845400536},
                                             {0.3, -0.52440051270804067},
                                             {1e-10, -6.3613409024040557},
                                             {0.5, 0.0},
                                             {1.0 / 1601, -3.2273971895699214}};
  for (const auto& [p, z] : cases) expectClose(normalQuantile(p), z, 1e-15, "qnorm(" + std::to_string(p) + ")");
  EXPECT_EQ(normalQuantile(0.0), -INFINITY);
  EXPECT_EQ(normalQuantile(1.0), INFINITY);
  EXPECT_TRUE(std::isnan(normalQuantile(1.5)));
}

// Ranks do not mind an infinite draw; the tail ESS, built on quantiles of
// the draws themselves, is not computed (as posterior does).
TEST(Convergence, AnInfiniteDrawIsRankedButHasNoTailEss) {
  const ChainDraws draws = {{1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6, INFINITY}};
  const QuantitySummary s = summarise(draws);
  const ChainDraws finite = {{1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6, 1e300}};
  EXPECT_EQ(s.rhat, rhat(finite));
  EXPECT_EQ(s.essBulk, essBulk(finite));
  EXPECT_TRUE(std::isnan(s.essTail));
  EXPECT_EQ(s.q975, INFINITY);
  EXPECT_EQ(s.mean, INFINITY);
}

}  // namespace
}  // namespace migrastat::diagnose
