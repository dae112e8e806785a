// The answer of a run as text: the matrix with the populations' names, the
// rates at the bound marked, wide matrices wrapped, the verdict; and the
// results of several chains pooled into one.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "results/answer.h"

namespace migrastat::results {
namespace {

using Lines = std::vector<std::string>;

Lines linesOf(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t columnsOf(const std::string& s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// P populations; rate from i into j of (i + 1) / 100 off the diagonal, the
// rest on it, each interval 0.01 either side.
RunResults results(const Lines& populations, double diagonalLower = 0.8) {
  RunResults r;
  r.populations = populations;
  const std::size_t P = populations.size();
  r.migration.assign(P, std::vector<RateEstimate>(P));
  for (std::size_t j = 0; j < P; ++j) {
    double off = 0;
    for (std::size_t i = 0; i < P; ++i)
      if (i != j) {
        const double m = static_cast<double>(i + 1) / 1000;
        r.migration[i][j] = {m, 0.001, std::max(0.0, m - 0.01), m + 0.01};
        off += m;
      }
    r.migration[j][j] = {1 - off, 0.01, diagonalLower, 1 - off + 0.01};
  }
  r.sampleCount = 100;
  r.storedSamples = 100;
  return r;
}

TEST(Answer, MatrixRowsAreFromColumnsIntoWithTheBoundMarked) {
  struct Case {
    const char* name;
    RunResults results;
    Lines matrix;
    std::string verdict;
  };
  RunResults atBound = results({"A", "B"});
  atBound.migration[1][1].lower = 0.67;
  RunResults none = results({"A", "B"});
  none.storedSamples = 0;
  const std::string single = "Verdict: a single run cannot show convergence (compare several: --chains 4); ";
  const Case cases[] = {
      {"TwoPopulations",
       results({"A", "B"}),
       {"Migration rates, mean [95% interval], from the row's population into the column's:",
        "        into A                 into B", "from A  0.998 [0.800, 1.008]   0.001 [0.000, 0.011]",
        "from B  0.002 [0.000, 0.012]   0.999 [0.800, 1.009]"},
       single + "no rate at the 2/3 bound."},
      {"RateAtTheBound",
       atBound,
       {"Migration rates, mean [95% interval], from the row's population into the column's:",
        "        into A                 into B", "from A  0.998 [0.800, 1.008]   0.001 [0.000, 0.011]",
        "from B  0.002 [0.000, 0.012]   0.999 [0.670, 1.009]!",
        "! a non-migrant rate whose 95% interval reaches within 0.01 of its lower bound 2/3:",
        "  the data do not inform it, the bound does."},
       single + "at the 2/3 bound (not informed by the data): m[B][B]."},
      {"NoSample",
       none,
       {"Migration rates: not estimated, no state was sampled after the burn-in."},
       "Verdict: no estimates: the run sampled no state after its burn-in."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linesOf(migrationMatrixText(c.results)), c.matrix);
    EXPECT_EQ(singleRunVerdict(c.results), c.verdict);
  }
}

TEST(Answer, WideMatricesWrapIntoBlocksThatFitTheWidth) {
  struct Case {
    const char* name;
    Lines populations;
  };
  Lines fifteen, long_names, accented;
  for (int k = 1; k <= 15; ++k) {
    fifteen.push_back("Breed" + std::to_string(k));
    long_names.push_back("A population with a name far too long to show whole " + std::to_string(k));
    accented.push_back("Mont\xc3\xa9limar " + std::to_string(k));
  }
  const Case cases[] = {{"FifteenPopulations", fifteen}, {"LongNames", long_names}, {"AccentedNames", accented}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResults r = results(c.populations);
    r.migration[4][4].lower = 0.667;
    const Lines lines = linesOf(migrationMatrixText(r, kAnswerWidth));
    for (const std::string& line : lines) EXPECT_LE(columnsOf(line), kAnswerWidth) << line;
    // Every block: a header of "into" columns (the one line that starts
    // with blanks), then one row per population; every column in one block.
    std::size_t headers = 0, rows = 0, intoColumns = 0;
    for (const std::string& line : lines) {
      if (!line.empty() && line[0] == ' ' && line.find("into ") != std::string::npos) {
        ++headers;
        for (std::size_t at = line.find("into "); at != std::string::npos; at = line.find("into ", at + 1))
          ++intoColumns;
      }
      rows += line.rfind("from ", 0) == 0;
    }
    EXPECT_GT(headers, 1u);
    EXPECT_EQ(intoColumns, 15u);
    EXPECT_EQ(rows, 15u * headers);
    // The population at the bound is marked in its own column's block.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("]!") != std::string::npos; }),
              1);
    EXPECT_EQ(lines[1].rfind("(15 columns, in blocks of ", 0), 0u) << lines[1];
  }
  // Names too long for a column are cut, with a '~'.
  const std::string text = migrationMatrixText(results(long_names));
  EXPECT_NE(text.find("from A population with a nam~"), std::string::npos) << text;
  EXPECT_NE(text.find("into A population wi~"), std::string::npos) << text;
}

TEST(Answer, PooledChainsAddTheirCountsAndTakeIntervalsFromEveryStoredSample) {
  RunResults a = results({"A", "B"}), b = results({"A", "B"});
  a.seed = 10;
  b.seed = 11;
  a.sampleCount = 300;
  b.sampleCount = 100;
  a.storedSamples = 40;
  b.storedSamples = 40;
  a.migration[0][1] = {0.1, 0.02, 0, 0};
  b.migration[0][1] = {0.3, 0.04, 0, 0};
  // Stored samples: chain a holds 0, 1, ..., 39, chain b 40, ..., 79 (x 1/100).
  for (RunResults* r : {&a, &b}) {
    r->storedMigration.assign(2, std::vector<std::vector<double>>(2));
    for (int k = 0; k < 40; ++k) r->storedMigration[0][1].push_back((k + (r == &b ? 40 : 0)) / 100.0);
    r->storedMigration[0][0] = r->storedMigration[1][0] = r->storedMigration[1][1] = r->storedMigration[0][1];
    r->inbreeding = {{0.2, 0.1}, {0.1, 0}};
    r->individuals = {IndividualResult{"i1", 0, {{10, 0, 0}, {0, 0, 0}}, 0, 0}};
    r->changes = {5, 6, 7};
  }
  b.inbreeding[0] = {0.6, 0.1};
  b.individuals[0].counts = {{0, 0, 0}, {0, 30, 0}};
  const RunResults p = poolResults({a, b});
  EXPECT_EQ(p.sampleCount, 400);
  EXPECT_EQ(p.storedSamples, 80);
  EXPECT_EQ(p.changes.nChangesP, 10);
  ASSERT_TRUE(p.pooled);
  EXPECT_EQ(p.pooled->seeds, (std::vector<std::int32_t>{10, 11}));
  // Means over every sample: 3/4 of them are a's.
  EXPECT_DOUBLE_EQ(p.migration[0][1].mean, 0.75 * 0.1 + 0.25 * 0.3);
  EXPECT_NEAR(p.migration[0][1].sd * p.migration[0][1].sd,
              0.75 * (0.02 * 0.02 + 0.01) + 0.25 * (0.04 * 0.04 + 0.09) - 0.15 * 0.15, 1e-12);
  EXPECT_DOUBLE_EQ(p.inbreeding[0].mean, 0.3);
  // The 95% interval of the 80 samples 0 .. 0.79: positions 2 and 77.
  EXPECT_DOUBLE_EQ(p.migration[0][1].lower, 0.02);
  EXPECT_DOUBLE_EQ(p.migration[0][1].upper, 0.77);
  // Counts added; the assignment is the most counted over both.
  EXPECT_EQ(p.individuals[0].counts, (std::vector<std::vector<std::int32_t>>{{10, 0, 0}, {0, 30, 0}}));
  EXPECT_EQ(p.individuals[0].assignedSource, 1);
  EXPECT_EQ(p.individuals[0].assignedTime, 1);
  EXPECT_TRUE(p.storedMigration.empty());
}

}  // namespace
}  // namespace migrastat::results
